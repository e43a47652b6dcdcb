// The exercises' checker: one executable a lesson, the lesson's scene (the student's source as
// it is) linked with this picture driver.
//
//   check NAME          takes the exercise's pictures, each in a process of its own with a time
//                       limit, compares what was drawn with the lesson's and prints the verdict
//   draw NAME N FOLDER  (what check runs) opens the lesson's window, drives the scene to the
//                       picture's keys and steps, and records what one repaint draws
//   record NAME FOLDER  the pictures of the tree as it is, as references for NAME
//   list                the exercises of this lesson, one a line
//
// What a repaint draws is taken from OpenGL's feedback mode: every primitive after
// transformation, clipping and culling, in window coordinates with its colour, before any
// pixel is lit. Two conformant GLs agree on it to float rounding, while they may light
// different pixels on a pixel edge; so the verdict never rests on pixels.
#ifndef EXERCISES_CHECKER_H
#define EXERCISES_CHECKER_H

#include <string>
#include <utility>
#include <vector>

// ---- The lesson, as the checker drives it (lessons/<lesson>.cpp) -------------------------

struct Lesson {
    const char *name;
    unsigned displayMode;
    const char *title;
    int (*windowWidth)();
    int (*windowHeight)();
    void (*initScene)();
    void (*display)();
    void (*key)(unsigned char key, int x, int y); // nullptr: the lesson takes no keys
    void (*idle)();                               // nullptr: no motion
    void (*reshape)(int width, int height);       // nullptr: GLUT's default, the whole window
};
extern const Lesson lesson;

// ---- The table of exercises (exercises.txt) ----------------------------------------------

// One picture: what is done to the program after its start, in this order.
struct Picture {
    std::vector<std::pair<char, int>> keys; // each key and its number of presses, in turn
    int steps = 0;                          // steps of the motion, after the keys
    int width = 0, height = 0;              // the window's size; 0: the program's own
    int repaints = 0;                       // repaints before the one that is taken
};

struct Exercise {
    std::string name, lesson, file, difficulty, kind;
    std::vector<Picture> pictures;
};

bool readTable(const std::string &path, std::vector<Exercise> &table, std::string &error);
const Exercise *findExercise(const std::vector<Exercise> &table, const std::string &name);
std::string describePicture(const Exercise &exercise, const Picture &picture);

// ---- What a repaint draws ------------------------------------------------------------------

struct Vertex {
    double x, y;       // window coordinates, pixels from the bottom-left corner
    double r, g, b, a; // 0 to 1, as feedback hands them back (before flat shading is applied)
};

enum class Kind { Point, Line, Polygon, Bitmap };

// The state a primitive was drawn with that changes its pixels and that feedback does not show
// in its vertices. The scene is compiled for the checker with every call that sets it noted in
// the feedback stream (record.h), so each primitive carries the state it was really drawn with,
// display lists included.
struct Style {
    bool flat = false;           // glShadeModel(GL_FLAT): the provoking vertex's colour
    double lineWidth = 1;        // glLineWidth
    double pointSize = 1;        // glPointSize
    int stippleFactor = 0;       // glLineStipple while GL_LINE_STIPPLE is on; 0: off
    int stipplePattern = 0xFFFF; //   its 16-bit pattern
    bool blend = false;          // GL_BLEND on
    int blendSource = 1;         //   glBlendFunc's factors (GL_ONE, GL_ZERO: no blending)
    int blendDestination = 0;
    bool antialiased = false; // GL_POINT_SMOOTH, GL_LINE_SMOOTH or GL_POLYGON_SMOOTH for it
    bool depthTest = false;   // GL_DEPTH_TEST on
};

// A glyph of a GLUT bitmap font: which font (GLUT's seven, by their names' order in
// fontName()) and which character; font 0 for a glBitmap the checker cannot name.
struct Glyph {
    int font = 0;
    int character = 0;
};

// A glyph's pixels, as the GL that drew it lit them: WIDTH x HEIGHT bits, rows from the
// bottom, the bottom-left at (floor(x) + left, floor(y) + bottom) for a raster position (x, y).
struct GlyphShape {
    Glyph glyph;
    int left = 0, bottom = 0, width = 0, height = 0;
    std::vector<bool> bits;
};

struct Primitive {
    Kind kind;
    std::vector<Vertex> vertices; // a point or bitmap one, a line two, a polygon three or more
    Style style;
    Glyph glyph; // for Kind::Bitmap
};

struct Drawing {
    int width = 0, height = 0; // the window's size in pixels
    std::vector<Primitive> primitives;
    bool overflow = false;                     // more than the feedback buffer holds
    bool cleared = false;                      // glClear of the colour buffer in this repaint
    double clearR = 0, clearG = 0, clearB = 0; // the colour it cleared to (the last clear)
    std::vector<GlyphShape> shapes;            // one for each glyph drawn, for the compare sheet
};

const char *fontName(int font); // "GLUT_BITMAP_8_BY_13" ... ; "a bitmap" for 0

// A drawing as text, one primitive a line (table.cpp has the format).
bool writeDrawing(const std::string &path, const Drawing &drawing);
bool readDrawing(const std::string &path, Drawing &drawing, std::string &error);

// A picture's records: FOLDER/NAME-N.txt is the first repaint taken, FOLDER/NAME-N-again.txt
// the repaint after it, which must draw the same; FOLDER/NAME-N.png the pixels of a third, as
// the student's GL lit them. A reference is the first alone.
std::string recordPath(const std::string &folder, const std::string &exercise, int number,
                       bool again = false);

// ---- The verdict ---------------------------------------------------------------------------
//
// A pipeline: normalise each drawing into the picture GL would light, compare the lesson's
// with the student's, classify what differs, and explain it in words.

enum class Finding {
    Right,
    Nearly,
    Nothing,
    Background,
    Colour,
    Shading,
    Style, // line width, point size, stipple, blending, antialiasing, the depth test
    Text,
    Mirrored,
    Shifted,
    Scaled,
    Missing,
    Extra,
    Overflow,   // more than the feedback buffer holds
    WindowSize, // another size of window
    DrawOrder,  // the same shapes, another order where they overlap
    SameArea,   // the same area drawn, cut into other shapes
    PartMoved,  // some shapes the lesson's moved, the others the very same
    Other
};

// What a finding is about: the shapes, or the text alone where the shapes are the same.
enum class Subject { Shapes, Text };

struct Verdict {
    Finding finding = Finding::Right;
    Subject subject = Subject::Shapes;
};

// The expected drawing's maker as the words need it: "the lesson's", "the lesson".
struct Whose {
    std::string possessive, noun;
};

// A primitive as GL lights it: under flat shading every corner carries the provoking
// vertex's colour; a line's ends in a fixed order; a glyph at its pixel.
struct Shape {
    Kind kind = Kind::Polygon;
    std::vector<Vertex> corners;
    Style style;
    Glyph glyph;
    int pixelX = 0, pixelY = 0; // a glyph's: floor(x), floor(y)
};

struct Scene {
    int width = 0, height = 0;
    bool overflow = false, cleared = false;
    double clearR = 0, clearG = 0, clearB = 0;
    std::vector<Shape> shapes; // points, lines and polygons, in the order drawn
    std::vector<Shape> glyphs; // line by line from the top, each line from the left
    std::vector<GlyphShape> glyphShapes;
};

struct Colour {
    double r = 0, g = 0, b = 0;
};

// What differs between two scenes. Areas are in square pixels of the sampled pictures.
struct Difference {
    bool sizeDiffers = false, overflow = false;
    bool expectedEmpty = false, seenEmpty = false;
    bool clearedDiffers = false, clearColourDiffers = false, seenCleared = false;
    Colour clearFrom, clearTo;
    double area = 0;     // samples that differ in any way
    double coverage = 0; // drawn in one and not in the other
    double missing = 0, extra = 0;
    Colour colourFrom, colourTo; // the commonest change of colour where both draw
    double colourArea = 0;
    bool styleDiffers = false;   // on samples both draw with the same kind of shape
    bool shadingDiffers = false; // most samples of another colour have another shading model
    Kind styleKind = Kind::Line;
    Style styleFrom, styleTo;
    int styleCount = 0; // the student's shapes of that kind drawn with styleTo
    bool glyphsDiffer = false;
    std::string textFrom, textTo; // the first line of text that differs
    bool textColourOnly = false;  // the same glyphs at the same pixels, of another colour
    bool textMoved = false;       // that line's glyphs all moved by the same pixels
    bool fontInPlace = false;     // the same glyphs at the same pixels, in another font
    int fontFrom = 0, fontTo = 0; // where the text is the same in another font
    Colour glyphFrom, glyphTo;
    int textDx = 0, textDy = 0;   // a line moved: pixels right and up
    int glyphAt = 0;              // the same text, its first glyph elsewhere: from 1
    int glyphDx = 0, glyphDy = 0; //   by these pixels
    bool lettersOnly =
        false;           // each line starts where the lesson's does, letters left out or repeated
    bool nearly = false; // every shape one of the lesson's within NEARLY pixels, one for one
    double nearlyOffset = 0;
    bool sameShapes = false;   // the very same shapes, one for one, in another order
    bool sameGeometry = false; // cut into the same regions where both draw, colours aside
    bool sameOutlines = false; // the same shapes one for one but for their colours
    bool mirroredAcross = false, mirroredUpDown = false;
    bool shifted = false, scaled = false;
    int partMoved = 0; // that many shapes the lesson's moved by partDx, partDy, the rest the same
    double partDx = 0, partDy = 0;
    double dx = 0, dy = 0, kx = 1, ky = 1;
    bool containsAll = false; // every one of the lesson's shapes is among the student's
    bool allAmong = false;    // every one of the student's shapes is one of the lesson's
    int expectedCounts[4] = {0, 0, 0, 0}, seenCounts[4] = {0, 0, 0, 0}; // by Kind
    int width = 0, height = 0, seenWidth = 0, seenHeight = 0;
};

struct PictureResult {
    Finding finding = Finding::Right;
    std::string what;       // one or two sentences: what differs, by how much
    bool againOnly = false; // right in the first repaint, not in the one after
    bool containsAll = false, lettersOnly = false;
    bool allAmong = false; // every one of the student's shapes is one of the lesson's
    double dx = 0, dy = 0; // for Shifted: pixels right and up
};

Scene normalise(const Drawing &drawing);
Difference compare(const Scene &expected, const Scene &seen);
Verdict classify(const Difference &difference);
std::string explain(const Verdict &verdict, const Difference &difference, const Whose &whose);

// Compares one picture, both of the student's repaints (SEEN, then AGAIN) with the lesson's
// (REFERENCE: "the lesson's" or "the solution's"); writes the lesson's, the student's and
// their difference side by side to SHEETPATH.
PictureResult comparePicture(const Drawing &expected, const Drawing &seen, const Drawing &again,
                             const std::string &sheetPath, const std::string &reference);
std::string hintFor(const std::string &exercise, const std::vector<PictureResult> &results);

// ---- Pictures as files ---------------------------------------------------------------------

// RGB rows from the top, 3 bytes a pixel.
bool writePng(const std::string &path, int width, int height,
              const std::vector<unsigned char> &rgb);

// ---- Running a picture in a process of its own (supervise.cpp) -----------------------------

struct RunResult {
    enum Outcome {
        Exited,
        Crashed,
        TimedOut,    // computing without end: the processor limit spent
        Waited,      // waiting without end (sleep, a read of input, a stopped process)
        Interrupted, // the check itself was interrupted (Ctrl+C, the terminal closed)
        NotStarted
    } outcome = NotStarted;
    int status = 0;       // the exit status, or the signal / exception code
    std::string signal;   // the crash, the interruption or what stopped it, in words
    std::string where;    // where it crashed: function, and file and line where known
    double processor = 0; // seconds of processor time the child and all it started used
    double clock = 0;     // seconds of the clock it ran
    unsigned long long outputBytes = 0, errorBytes = 0; // all it wrote, kept or not
};

// Standard output goes to OUTPUT, standard error to ERRORS, each cut at STREAM_KEPT bytes (the
// rest counted, not kept; of standard error its start and its last lines); SECONDS is the
// processor time allowed. A run ends all the processes it started.
constexpr unsigned long long STREAM_KEPT = 1 << 20;
RunResult runWithTimeLimit(const std::vector<std::string> &arguments, const std::string &output,
                           const std::string &errors, double seconds);
std::string selfPath(const char *argv0);
// In the process that draws: a crash ends it at once, its exception or signal told by its
// status, never held up by a dialog or a debugger.
void endOnCrash();

// A lock on FOLDER/lock held until the process ends: one check at a time per build folder.
bool lockFolder(const std::string &folder);

#endif
