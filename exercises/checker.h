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
    double x, y;    // window coordinates, pixels from the bottom-left corner
    double r, g, b; // 0 to 1
};

enum class Kind { Point, Line, Polygon, Bitmap };

struct Primitive {
    Kind kind;
    std::vector<Vertex> vertices;
};

struct Drawing {
    int width = 0, height = 0; // the window's size in pixels
    std::vector<Primitive> primitives;
    bool overflow = false; // more than the feedback buffer holds
    bool flat = false;     // flat shading: a polygon takes the colour of its last vertex
};

bool writeDrawing(const std::string &path, const Drawing &drawing);
bool readDrawing(const std::string &path, Drawing &drawing, std::string &error);

// ---- The verdict ---------------------------------------------------------------------------

enum class Finding {
    Right,
    Nearly,
    Nothing,
    Colour,
    Mirrored,
    Shifted,
    Scaled,
    Symmetric, // the same picture, its lines moved onto one another
    Missing,
    Extra,
    Other
};

struct PictureResult {
    Finding finding = Finding::Right;
    std::string what; // one or two sentences: what differs, by how much
};

// Compares one picture; writes the lesson's, the student's and their difference side by side.
// REFERENCE names the expected drawing's maker in the verdict: "the lesson's", "the solution's".
PictureResult comparePicture(const Drawing &expected, const Drawing &seen,
                             const std::string &sheetPath, const std::string &reference);
std::string hintFor(const std::string &exercise, const std::vector<PictureResult> &results);

// ---- Pictures as files ---------------------------------------------------------------------

// RGB rows from the top, 3 bytes a pixel.
bool writePng(const std::string &path, int width, int height,
              const std::vector<unsigned char> &rgb);

// ---- Running a picture in a process of its own (supervise.cpp) -----------------------------

struct RunResult {
    enum Outcome { Exited, Crashed, TimedOut, NotStarted } outcome = NotStarted;
    int status = 0;     // the exit status, or the signal / exception code
    std::string signal; // the crash in words
};

// Standard output goes to OUTPUT, standard error to ERRORS.
RunResult runWithTimeLimit(const std::vector<std::string> &arguments, const std::string &output,
                           const std::string &errors, double seconds);
std::string selfPath(const char *argv0);
// In the process that draws: a crash ends it at once, its exception or signal told by its
// status, never held up by a dialog or a debugger.
void endOnCrash();

// A lock on FOLDER/lock held until the process ends: one check at a time per build folder.
bool lockFolder(const std::string &folder);

#endif
