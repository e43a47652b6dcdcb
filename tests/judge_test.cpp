// The exercises' judge (exercises/judge.cpp, hints.cpp) on small drawings made by hand: the
// same picture drawn another way is right, each state that changes pixels is a difference
// told in true words, nearly right only shape for shape.
#include <gtest/gtest.h>

#include "checker.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

// Builds small drawings by hand, hands pairs of them to the judge, and checks the finding and a
// fragment of the words it answers with. The helpers below make single primitives and put them
// into a scene of 160 by 160 pixels; a case then starts from such a scene and changes a copy of it
// by primitive index. The table from cases() goes through comparePicture in one loop, while the
// later tests call normalise, classify, explain and hintFor directly. One test has the judge write
// its picture sheet to a temporary PNG and decodes the pixels again. The tests share constants and
// helpers but no changing state.
struct C {
    double r, g, b;
};
// The expected words below quote these numbers, such as (0.800, 0.200, 0.200) for RED, so a
// changed colour needs its strings changed too.
const C RED{0.8, 0.2, 0.2}, GREEN{0.2, 0.6, 0.2}, WHITE{1, 1, 1}, BLUE{0.2, 0.4, 1};

// Alpha is 1, so shapes are opaque unless a case lowers it; the two alpha blending cases rest on
// this.
Vertex at(double x, double y, C c) {
    return Vertex{x, y, c.r, c.g, c.b, 1};
}

// The corners keep the order given, and cases address them by index. All get one colour, so flat
// and smooth shading look the same until a case recolours a single vertex.
Primitive polygon(const std::vector<std::pair<double, double>> &corners, C c) {
    Primitive p{Kind::Polygon, {}, {}, {}};
    for (const auto &[x, y] : corners) {
        p.vertices.push_back(at(x, y, c));
    }
    // Flat shading takes the colour of one vertex, the last for a polygon, so recolouring another
    // vertex stays unseen while this is set.
    p.style.flat = true;
    return p;
}

// Corners run counter-clockwise from the bottom left, y pointing up: index 0 is bottom left and
// index 2 top right.
Primitive box(double left, double bottom, double right, double top, C c) {
    return polygon({{left, bottom}, {right, bottom}, {right, top}, {left, top}}, c);
}

// Flat as well, so the second end's colour counts for the whole line. The two ends keep the order
// in which they were given.
Primitive line(double x0, double y0, double x1, double y1, C c) {
    Primitive p{Kind::Line, {at(x0, y0, c), at(x1, y1, c)}, {}, {}};
    p.style.flat = true;
    return p;
}

// With a single vertex there is nothing to shade between, so the style stays at its defaults.
Primitive point(double x, double y, C c) {
    return Primitive{Kind::Point, {at(x, y, c)}, {}, {}};
}

// The one vertex is the place the bitmap is drawn at. The expected words give font 1 as
// GLUT_BITMAP_8_BY_13 and font 2 as GLUT_BITMAP_9_BY_15.
Primitive glyph(int font, char character, double x, double y, C c) {
    return Primitive{Kind::Bitmap, {at(x, y, c)}, {}, Glyph{font, character}};
}

// The clear colour is left at its default, which the background case's words give as black. The
// width of 160 is used again as a bare number where the mirrored case reflects x and where the
// sheet test expects its panels.
Drawing scene(std::vector<Primitive> primitives) {
    Drawing d;
    d.width = 160;
    d.height = 160;
    d.cleared = true;
    d.primitives = std::move(primitives);
    return d;
}

// A square and a triangle apart, and two lines that cross.
Drawing base() {
    // The cases rely on this order: 0 is the square, 1 the triangle, 2 and 3 the lines. The square
    // covers 40 x 40 = 1600 pixels, the count the colour case quotes, and the lines cross at (80,
    // 120).
    return scene({box(20, 20, 60, 60, RED), polygon({{100, 20}, {140, 20}, {120, 60}}, GREEN),
                  line(10, 100, 150, 140, WHITE), line(10, 140, 150, 100, BLUE)});
}

// The advance is a plain parameter and does not follow from the font, so a case can change the
// font, the spacing or both. The default place lies inside pixel (10, 120), not on its edge.
Drawing text(const char *words, int font = 1, double x = 10.2, double y = 120.3,
             double advance = 9) {
    Drawing d = scene({});
    // A space becomes a glyph like any other character and takes up its advance; an empty text
    // gives a scene without primitives.
    for (int i = 0; words[i] != 0; i++) {
        d.primitives.push_back(glyph(font, words[i], x + advance * i, y, WHITE));
    }
    return d;
}

// The drawing is taken by value, so the caller's stays as it was and one base can serve many
// cases. The change sees the primitives alone; a case about the clear colour has to copy the
// drawing and set the field itself.
template <typename Change> Drawing with(Drawing d, Change change) {
    change(d.primitives);
    return d;
}

// Moves all vertices alike, so shape and colours stay. It works for a glyph too, whose only vertex
// is its place; a negative dy is a move down.
void moveBy(Primitive &p, double dx, double dy) {
    for (Vertex &v : p.vertices) {
        v.x += dx;
        v.y += dy;
    }
}

// Two checks either side of a divider from (BOTTOM, 20) to (TOP, 100), two more above them.
Drawing checks(double bottom, double top) {
    // The divider's x at height 60, which is halfway between 20 and 100. The four polygons share
    // this point, so they meet without a gap or an overlap whichever way the divider leans.
    const double middle = (bottom + top) / 2;
    return scene({polygon({{20, 20}, {bottom, 20}, {middle, 60}, {20, 60}}, RED),
                  polygon({{bottom, 20}, {100, 20}, {100, 60}, {middle, 60}}, WHITE),
                  polygon({{20, 60}, {middle, 60}, {top, 100}, {20, 100}}, WHITE),
                  polygon({{middle, 60}, {100, 60}, {100, 100}, {top, 100}}, RED)});
}

// Words left empty are found in any string, so such a case checks the finding alone.
struct Case {
    std::string name;
    Drawing expected, seen;
    std::optional<Drawing> again; // the repaint after; the first again where not given
    Finding finding;
    std::string words; // the verdict's words must hold these
};

// Builds the whole table anew on each call. The entries follow the field order of Case, and an
// empty pair of braces in fourth place means that no separate second repaint is given.
std::vector<Case> cases() {
    const Drawing b = base();
    std::vector<Case> t;
    t.push_back({"the same drawing", b, b, {}, Finding::Right, ""});
    t.push_back({"a line the other way",
                 b,
                 with(b, [](auto &p) { std::swap(p[2].vertices[0], p[2].vertices[1]); }),
                 {},
                 Finding::Right,
                 ""});
    t.push_back({"a polygon from another corner",
                 b,
                 with(b,
                      [](auto &p) {
                          // Starts the square at its third corner: (60, 60), (20, 60), (20, 20),
                          // (60, 20). Outline and winding stay the same, and as all corners are
                          // RED it does not matter which one is now last.
                          std::rotate(p[0].vertices.begin(), p[0].vertices.begin() + 2,
                                      p[0].vertices.end());
                      }),
                 {},
                 Finding::Right,
                 ""});
    t.push_back({"the square as two triangles",
                 b,
                 with(b,
                      [](auto &p) {
                          // The cut runs from (20, 20) to (60, 60). The first triangle takes the
                          // square's place before the second is inserted, so the indices used here
                          // are still those of the base.
                          p[0] = polygon({{20, 20}, {60, 20}, {60, 60}}, RED);
                          // The insertion moves the triangle to index 2 and the lines to 3 and 4;
                          // the seen drawing has five primitives against the lesson's four.
                          p.insert(p.begin() + 1, polygon({{20, 20}, {60, 60}, {20, 60}}, RED));
                      }),
                 {},
                 Finding::Right,
                 ""});
    t.push_back({"the square split the other way",
                 b,
                 with(b,
                      [](auto &p) {
                          // The other diagonal, from (60, 20) to (20, 60): with the case before,
                          // neither way of cutting may count as a difference.
                          p[0] = polygon({{60, 20}, {60, 60}, {20, 60}}, RED);
                          p.insert(p.begin() + 1, polygon({{60, 20}, {20, 60}, {20, 20}}, RED));
                      }),
                 {},
                 Finding::Right,
                 ""});
    // The lines differ in colour, so the order decides which one is on top where they cross. That
    // is still expected to be right, unlike the overlapping polygons further down.
    t.push_back({"crossing lines in another order",
                 b,
                 with(b, [](auto &p) { std::swap(p[2], p[3]); }),
                 {},
                 Finding::Right,
                 ""});
    // The square ends at x = 60 and the triangle begins at x = 100, so no pixel depends on which
    // comes first.
    t.push_back({"shapes apart in another order",
                 b,
                 with(b, [](auto &p) { std::swap(p[0], p[1]); }),
                 {},
                 Finding::Right,
                 ""});
    t.push_back({"a line width and shading that change no pixel of a polygon",
                 b,
                 with(b,
                      [](auto &p) {
                          // A line width acts on lines, not on a filled polygon, and smooth
                          // shading between corners of one colour gives that same colour.
                          p[0].style.lineWidth = 5;
                          p[0].style.flat = false;
                      }),
                 {},
                 Finding::Right,
                 ""});
    // 10.2 and 10.7 both lie in pixel column 10, 120.3 and 120.8 both in row 120. A bitmap lands
    // on whole pixels, so the picture is the same.
    t.push_back({"a glyph half a pixel over, in its pixel",
                 text("Hi"),
                 text("Hi", 1, 10.7, 120.8),
                 {},
                 Finding::Right,
                 ""});
    t.push_back({"a colour 0.0015 off",
                 b,
                 with(b,
                      [](auto &p) {
                          for (Vertex &v : p[0].vertices) {
                              // As an eight-bit value, 0.8015 x 255 = 204.4 rounds to 204, just as
                              // 0.8 does. This case and the next hold the judge's tolerance
                              // between 0.0015 and 0.003.
                              v.r += 0.0015;
                          }
                      }),
                 {},
                 Finding::Right,
                 ""});
    t.push_back({"a colour 0.003 off",
                 b,
                 with(b,
                      [](auto &p) {
                          for (Vertex &v : p[0].vertices) {
                              // 0.803 x 255 = 204.8 rounds to 205, one step off 0.8. The words
                              // must show the change in the third decimal.
                              v.r += 0.003;
                          }
                      }),
                 {},
                 Finding::Colour,
                 "a colour is not: 1600 square pixels that the lesson draws in (0.800, 0.200, "
                 "0.200) are (0.803, 0.200, 0.200) in yours"});

    // State that changes pixels.
    Drawing shaded = scene({polygon({{20, 20}, {100, 20}, {100, 100}, {20, 100}}, RED),
                            point(130, 130, BLUE), point(140, 140, BLUE)});
    // Corners 1 and 2 get other colours while the last corner stays RED. Drawn flat, the square is
    // therefore plain RED; drawn smoothly, the colours run into each other. The next case needs
    // exactly this difference.
    shaded.primitives[0].vertices[1].g = 1;
    shaded.primitives[0].vertices[2].b = 1;
    t.push_back({"smooth shading for flat",
                 shaded,
                 with(shaded, [](auto &p) { p[0].style.flat = false; }),
                 {},
                 Finding::Shading,
                 "yours is shaded smoothly (GL_SMOOTH), the lesson's flat (GL_FLAT)"});
    t.push_back({"lines 5 pixels wide",
                 b,
                 with(b,
                      [](auto &p) {
                          // Both lines are widened, so the words must count 2.
                          p[2].style.lineWidth = 5;
                          p[3].style.lineWidth = 5;
                      }),
                 {},
                 Finding::Style,
                 "yours draws 2 lines 5 pixels wide, the lesson's 1"});
    t.push_back({"points 4 pixels across",
                 shaded,
                 with(shaded,
                      [](auto &p) {
                          // In this scene index 0 is the square, and 1 and 2 are the points.
                          p[1].style.pointSize = 4;
                          p[2].style.pointSize = 4;
                      }),
                 {},
                 Finding::Style,
                 "yours draws 2 points 4 pixels across, the lesson's 1"});
    t.push_back({"a stippled line",
                 b,
                 with(b,
                      [](auto &p) {
                          // The low eight of the pattern's sixteen bits are set, so with factor 1
                          // the line shows eight pixels and leaves out the next eight. The other
                          // line stays solid, hence "1 line" in the words.
                          p[2].style.stippleFactor = 1;
                          p[2].style.stipplePattern = 0x00FF;
                      }),
                 {},
                 Finding::Style,
                 "yours draws 1 line stippled (factor 1, pattern 0x00FF), the lesson's solid"});
    t.push_back({"blending",
                 b,
                 with(b,
                      [](auto &p) {
                          // Half transparent: alpha blending then mixes in what lies under.
                          for (Vertex &v : p[0].vertices) {
                              // With alpha 0.5 the square over the black background becomes (0.4,
                              // 0.1, 0.1). With alpha 1 the same blend factors would change
                              // nothing, as a later case checks.
                              v.a = 0.5;
                          }
                          p[0].style.blend = true;
                          p[0].style.blendSource = 0x0302;
                          p[0].style.blendDestination = 0x0303;
                      }),
                 {},
                 Finding::Style,
                 "yours draws 1 polygon blended (GL_BLEND on, glBlendFunc(GL_SRC_ALPHA, "
                 "GL_ONE_MINUS_SRC_ALPHA))"});
    // State that changes no pixel by GL's rules is no difference; state that does is told.
    const auto styled = [&](auto change) {
        // Hands the change the style of each of the two lines in a fresh copy of the base, which
        // is why the words of these cases speak of 2 lines.
        return with(b, [&](auto &p) {
            change(p[2].style);
            change(p[3].style);
        });
    };
    // GL rounds the width of a line without antialiasing to a whole number of pixels, here down to
    // 1.
    t.push_back({"lines 1.2 pixels wide are 1 pixel wide",
                 b,
                 styled([](Style &s) { s.lineWidth = 1.2; }),
                 {},
                 Finding::Right,
                 ""});
    // Here the rounding goes up, and the words must name the 2 pixels drawn, not the 1.6 asked
    // for.
    t.push_back({"lines 1.6 pixels wide are 2 pixels wide",
                 b,
                 styled([](Style &s) { s.lineWidth = 1.6; }),
                 {},
                 Finding::Style,
                 "yours draws 2 lines 2 pixels wide, the lesson's 1"});
    // An antialiased width is not rounded to whole pixels, so 1.5 is told as it stands. Both
    // drawings are antialiased, which leaves the width as the sole difference.
    t.push_back({"antialiased lines 1.5 pixels wide",
                 styled([](Style &s) { s.antialiased = true; }),
                 styled([](Style &s) {
                     s.antialiased = true;
                     s.lineWidth = 1.5;
                 }),
                 {},
                 Finding::Style,
                 "yours draws 2 lines 1.5 pixels wide, the lesson's 1"});
    // Source times one plus destination times zero is the source, which is what drawing without
    // blending gives.
    t.push_back({"blending that replaces the colour",
                 b,
                 styled([](Style &s) {
                     s.blend = true;
                     s.blendSource = 1;      // GL_ONE
                     s.blendDestination = 0; // GL_ZERO
                 }),
                 {},
                 Finding::Right,
                 ""});
    // At alpha 1 the source counts in full and the destination by 1 - 1 = 0.
    t.push_back({"alpha blending of opaque shapes",
                 b,
                 styled([](Style &s) {
                     s.blend = true;
                     s.blendSource = 0x0302;      // GL_SRC_ALPHA
                     s.blendDestination = 0x0303; // GL_ONE_MINUS_SRC_ALPHA
                 }),
                 {},
                 Finding::Right,
                 ""});
    // Over black, adding gives the line's own colour, so the pixels differ just where the lines
    // cross: there blue on white adds up to more than 1 in each channel and is cut off at white,
    // where the base shows blue.
    t.push_back({"adding blending",
                 b,
                 styled([](Style &s) {
                     s.blend = true;
                     s.blendSource = 1;      // GL_ONE
                     s.blendDestination = 1; // GL_ONE
                 }),
                 {},
                 Finding::Style,
                 "glBlendFunc(GL_ONE, GL_ONE)"});
    // The factor repeats each bit three times, but with no zero bit in the pattern the line has no
    // gaps.
    t.push_back({"a stipple of all ones",
                 b,
                 styled([](Style &s) {
                     s.stippleFactor = 3;
                     s.stipplePattern = 0xFFFF;
                 }),
                 {},
                 Finding::Right,
                 ""});
    // Both texts have two glyphs at the same places; the words must put the glyphs together into
    // strings and quote them whole.
    t.push_back({"another glyph",
                 text("Hi"),
                 text("Ho"),
                 {},
                 Finding::Text,
                 "yours says \"Ho\", the lesson's \"Hi\""});
    // An empty picture is told as nothing drawn, even though the lesson holds nothing but text.
    t.push_back({"a line of text left out",
                 text("Hi"),
                 scene({}),
                 {},
                 Finding::Nothing,
                 "yours draws nothing"});
    Drawing twoLines = text("Hi");
    // Twenty pixels below the first baseline, so this glyph makes a line of its own.
    twoLines.primitives.push_back(glyph(1, 'A', 10.2, 100.3, WHITE));
    t.push_back({"the second line left out",
                 twoLines,
                 text("Hi"),
                 {},
                 Finding::Text,
                 "yours leaves out the line \"A\""});
    // The advance is 9 in both, so the glyphs stand at the same places and the font alone differs.
    t.push_back({"another font",
                 text("Hi"),
                 text("Hi", 2),
                 {},
                 Finding::Text,
                 "yours draws the text in GLUT_BITMAP_9_BY_15, the lesson's in "
                 "GLUT_BITMAP_8_BY_13"});
    // With advances of 8 and 9 the glyphs drift apart by one pixel per character, up to 6 at the
    // last "s". The font is the cause and must be told, not the moved glyphs.
    t.push_back({"another font of another advance",
                 text("Und das", 1, 10.2, 120.3, 8),
                 text("Und das", 2, 10.2, 120.3, 9),
                 {},
                 Finding::Text,
                 "yours draws \"Und das\" in GLUT_BITMAP_9_BY_15, the lesson's in "
                 "GLUT_BITMAP_8_BY_13"});
    // The advance grows from 9 to 10, so the first glyph stays put and the second lies 1 pixel to
    // the right: it is the first one out of place and the one named.
    t.push_back({"the same text, spaced wider",
                 text("Und das"),
                 text("Und das", 1, 10.2, 120.3, 10),
                 {},
                 Finding::Text,
                 "yours draws the line \"Und das\" with its glyphs elsewhere: glyph 2 (\"n\") "
                 "lies 1.0 pixels right of where the lesson draws it"});
    Drawing blue = b;
    // The clear colour belongs to the drawing, not to its primitives, so the change is made on a
    // copy by hand.
    blue.clearB = 1;
    t.push_back({"another background",
                 b,
                 blue,
                 {},
                 Finding::Background,
                 "yours clears to (0.000, 0.000, 1.000), the lesson's to (0.000, 0.000, 0.000)"});
    Drawing uncleared = b;
    uncleared.cleared = false;
    t.push_back({"no clear",
                 b,
                 uncleared,
                 {},
                 Finding::Background,
                 "yours does not clear the window (glClear)"});
    // The squares share the area from (40, 40) to (60, 60), 400 pixels that take the colour of
    // whichever is drawn last.
    const Drawing overlapping = scene({box(20, 20, 60, 60, RED), box(40, 40, 80, 80, GREEN)});
    t.push_back({"overlapping polygons in another order",
                 overlapping,
                 with(overlapping, [](auto &p) { std::swap(p[0], p[1]); }),
                 {},
                 Finding::DrawOrder,
                 "the same shapes as the lesson's, drawn in another order"});
    // The first repaint equals the lesson's and the second does not. The lines are flat, so
    // changing the second end's blue from 1 to 0.5 recolours the whole line.
    t.push_back({"the repaint after differs", b, b,
                 with(b, [](auto &p) { p[3].vertices[1].b = 0.5; }), Finding::Colour,
                 "right in the first repaint, not in the one after: state that outlives a "
                 "repaint"});
    t.push_back({"nothing drawn", b, scene({}), {}, Finding::Nothing, "yours draws nothing"});

    // Nearly, mirrored: shape for shape.
    t.push_back({"every shape within 1.5 pixels",
                 b,
                 with(b,
                      [](auto &p) {
                          // The moves are 1.2, 0.8, about 0.99 and about 1.12 pixels long, the
                          // slanted ones by Pythagoras. The words must give the largest, 1.2.
                          moveBy(p[0], 1.2, 0);
                          moveBy(p[1], 0, -0.8);
                          moveBy(p[2], 0.7, 0.7);
                          moveBy(p[3], -1, 0.5);
                      }),
                 {},
                 Finding::Nearly,
                 "every shape is the lesson's within 1.2 pixels"});
    t.push_back({"a line the other way and 1 pixel over",
                 b,
                 with(b,
                      [](auto &p) {
                          // The ends have to be compared either way round: taken in the order
                          // drawn, they would lie some 145 pixels apart, the length of the line,
                          // and not 1.
                          std::swap(p[2].vertices[0], p[2].vertices[1]);
                          moveBy(p[2], 0, 1);
                      }),
                 {},
                 Finding::Nearly,
                 "within 1.0 pixels"});
    // Three pixels are too far for a near match, and the three other shapes are in place, so the
    // triangle is told as a part that moved.
    t.push_back({"one shape 3 pixels off",
                 b,
                 with(b, [](auto &p) { moveBy(p[1], 3, 0); }),
                 {},
                 Finding::PartMoved,
                 "1 of your shapes is the lesson's moved 3.0 pixels right"});
    t.push_back({"the square split and 1 pixel over",
                 b,
                 with(b,
                      [](auto &p) {
                          // Two triangles stand against one square, so the shapes cannot be paired
                          // one for one. Though the area is a single pixel over, the finding must
                          // not be the near match.
                          p[0] = polygon({{21, 20}, {61, 20}, {61, 60}}, RED);
                          p.insert(p.begin() + 1, polygon({{21, 20}, {61, 60}, {21, 60}}, RED));
                      }),
                 {},
                 Finding::Other,
                 "square pixels differ"});
    t.push_back({"the square split one way and the other, its colour not the lesson's",
                 with(b,
                      [](auto &p) {
                          // Lesson and seen drawing cut the square along different diagonals, so
                          // no triangle of one equals a triangle of the other. The judge still has
                          // to see that the area is the same and the colour is not.
                          p[0] = polygon({{20, 20}, {60, 20}, {60, 60}}, RED);
                          p.insert(p.begin() + 1, polygon({{20, 20}, {60, 60}, {20, 60}}, RED));
                      }),
                 with(b,
                      [](auto &p) {
                          p[0] = polygon({{60, 20}, {60, 60}, {20, 60}}, BLUE);
                          p.insert(p.begin() + 1, polygon({{60, 20}, {20, 60}, {20, 20}}, BLUE));
                      }),
                 {},
                 Finding::Colour,
                 "the shapes are right, a colour is not"});
    // Both dividers pass through (60, 60) and lean opposite ways, one from x = 55 to 65, the other
    // from 65 to 55. The square from 20 to 100 is filled in both; just the narrow wedges between
    // the dividers change colour.
    t.push_back({"the checks tilted the other way inside the same outline",
                 checks(55, 65),
                 checks(65, 55),
                 {},
                 Finding::SameArea,
                 "the same area is drawn, but not the same shapes in it"});
    // The nearest partner of the first square is the lesson's second: paired one for one all
    // the same, each a pixel over.
    const Drawing squares = scene({box(10, 10, 11, 11, RED), box(11.2, 10, 12.2, 11, RED)});
    t.push_back({"two small squares each a pixel over",
                 squares,
                 with(squares,
                      [](auto &p) {
                          // The first square moves from x = 10 to 11, which is 0.2 from the
                          // lesson's second at 11.2 but 1.0 from its own. If it took the nearer
                          // one, the square now at 12.2 would be left with the one at 10, 2.2
                          // pixels away.
                          moveBy(p[0], 1, 0);
                          moveBy(p[1], 1, 0);
                      }),
                 {},
                 Finding::Nearly,
                 "every shape is the lesson's within 1.0 pixels, one for one"});
    // Neither the right-angled triangle nor the slanted line is its own mirror image, so no plain
    // move can explain the mirrored picture.
    const Drawing handed =
        scene({polygon({{20, 20}, {60, 20}, {20, 80}}, RED), line(70, 30, 90, 70, WHITE)});
    t.push_back({"mirrored",
                 handed,
                 with(handed,
                      [](auto &p) {
                          for (Primitive &q : p) {
                              for (Vertex &v : q.vertices) {
                                  // Reflects in the middle of the 160 pixel wide window: x = 20
                                  // becomes 140. The polygon's winding turns round with it.
                                  v.x = 160 - v.x;
                              }
                          }
                      }),
                 {},
                 Finding::Mirrored,
                 "each of your shapes is one of the lesson's mirrored left to right"});
    // A shape its own mirror image, only moved: a move, not a mirror.
    const Drawing round = scene({polygon({{40, 60}, {60, 40}, {80, 60}, {60, 80}}, RED)});
    // The move is 17.95 pixels, which the words are expected to give as 18.0.
    t.push_back({"a shape its own mirror image, moved down",
                 round,
                 with(round, [](auto &p) { moveBy(p[0], 0, -17.95); }),
                 {},
                 Finding::Shifted,
                 "yours is the lesson's picture moved 18.0 pixels down"});
    // The same four cells, their colours taking turns otherwise: neighbours of one colour
    // make other regions, and still each shape is the lesson's but for its colour.
    const Drawing cells = scene({box(20, 20, 40, 40, RED), box(40, 20, 60, 40, WHITE),
                                 box(60, 20, 80, 40, RED), box(80, 20, 100, 40, WHITE)});
    t.push_back(
        {"the colours of neighbouring cells in another turn",
         cells,
         with(cells,
              [](auto &p) {
                  // The row goes from red, white, red, white to red, red, white, white, so that
                  // two neighbours of one colour now form a region of 40 by 20 pixels.
                  p[1] = box(40, 20, 60, 40, RED);
                  p[2] = box(60, 20, 80, 40, WHITE);
              }),
         {},
         Finding::Colour,
         "the shapes are right, a colour is not: 800 square pixels that the lesson draws in "
         "(0.800, 0.200, 0.200) are (1.000, 1.000, 1.000) in yours"});
    // The grid in place, the ball on it moved: the part moved told as such.
    const Drawing grid = scene({line(0, 40, 160, 40, WHITE), line(0, 80, 160, 80, WHITE),
                                box(60, 60, 80, 80, RED), box(80, 60, 100, 80, GREEN)});
    t.push_back({"one part moved, the rest in place",
                 grid,
                 with(grid,
                      [](auto &p) {
                          // The two boxes touch at x = 80 and move together, while the two lines
                          // stay: hence 2 shapes moved and the others in place.
                          moveBy(p[2], 6, 0);
                          moveBy(p[3], 6, 0);
                      }),
                 {},
                 Finding::PartMoved,
                 "2 of your shapes are the lesson's moved 6.0 pixels right, the others are the "
                 "lesson's in place"});
    Drawing lines = text("Hi");
    lines.primitives.push_back(glyph(1, 'A', 10.2, 100.3, WHITE));
    // The first two glyphs are the "Hi". The "A" that remains must be matched with the lesson's
    // second line, not taken for a changed first one.
    t.push_back({"the first of two lines not drawn",
                 lines,
                 with(lines, [](auto &p) { p.erase(p.begin(), p.begin() + 2); }),
                 {},
                 Finding::Text,
                 "yours leaves out the line \"Hi\""});
    t.push_back({"two lines moved down, their order turned",
                 lines,
                 with(lines,
                      [](auto &p) {
                          // "Hi" goes from y = 120.3 to 30.3 and "A" from 100.3 to 50.3, so "A" is
                          // now the upper line. Lines paired by their order from the top would be
                          // matched with the wrong words.
                          moveBy(p[0], 0, -90);
                          moveBy(p[1], 0, -90);
                          moveBy(p[2], 0, -50);
                      }),
                 {},
                 Finding::Shifted,
                 "yours draws the line \"Hi\" 90.0 pixels down of where the lesson draws it"});
    return t;
}

// The checks do not stop the loop, so one run shows all failing cases, each under its name.
TEST(Judge, EachCase) {
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        // Without a second repaint of its own, a case passes the seen drawing twice, so that both
        // repaints agree. The last argument is the phrase the words use for the expected side.
        const PictureResult r =
            comparePicture(c.expected, c.seen, c.again ? *c.again : c.seen, "", "the lesson's");
        // Compared as numbers so that a failure prints readable values, with the judge's words
        // beside them.
        EXPECT_EQ(static_cast<int>(r.finding), static_cast<int>(c.finding)) << r.what;
        EXPECT_NE(r.what.find(c.words), std::string::npos) << r.what;
    }
}

TEST(Judge, NormaliseResolvesWhatGlWouldLight) {
    // The line is given from right to left, and the glyph lies off the pixel corner, so that the
    // fixed order of ends and the rounding down both have something to do.
    Drawing d = scene({polygon({{0, 0}, {10, 0}, {0, 10}}, RED), line(30, 5, 20, 5, RED),
                       glyph(1, 'A', 10.7, 20.2, BLUE)});
    d.primitives[0].vertices[2].g = 1; // the provoking vertex of a polygon: its last
    d.primitives[1].vertices[1].b = 1; // of a line: its second
    const Scene s = normalise(d);
    // These stop the test on failure, because the lines after them index into the two lists.
    ASSERT_EQ(s.shapes.size(), 2U);
    ASSERT_EQ(s.glyphs.size(), 1U);
    // The green was set on vertex 2, yet corner 0 has it: flat shading is resolved by giving the
    // provoking vertex's colour to the other corners.
    EXPECT_DOUBLE_EQ(s.shapes[0].corners[0].g, 1);
    EXPECT_DOUBLE_EQ(s.shapes[1].corners[0].x, 20); // the ends in a fixed order
    EXPECT_DOUBLE_EQ(s.shapes[1].corners[0].b, 1);
    // This end is the one at x = 30, which was drawn with RED's blue of 0.2. A 1 here shows that
    // the colour was carried across; the check above would hold without that.
    EXPECT_DOUBLE_EQ(s.shapes[1].corners[1].b, 1);
    EXPECT_EQ(s.glyphs[0].pixelX, 10);
    EXPECT_EQ(s.glyphs[0].pixelY, 20);
    d.primitives[0].style.flat = false;
    // Shaded smoothly, the corner keeps its own colour, RED's green of 0.2.
    EXPECT_DOUBLE_EQ(normalise(d).shapes[0].corners[0].g, 0.2);
}

// Fills in a Difference by hand, with no drawings, so the choice of finding is tested apart from
// the measuring. A fresh one has no difference and must come out as right.
TEST(Judge, ClassifyAndExplainFromTheDifference) {
    Difference d;
    EXPECT_EQ(classify(d).finding, Finding::Right);
    // All of the differing area is a difference in coverage, and all of that is extra: nothing the
    // lesson draws is lacking.
    d.area = 3;
    d.coverage = 3;
    d.extra = 3;
    EXPECT_EQ(classify(d).finding, Finding::Extra);
    // The two strings are the possessive and the plain name of the expected side, and the sentence
    // looked for needs the plain one.
    EXPECT_NE(explain(classify(d), d, {"the solution's", "the solution"})
                  .find("where the solution draws"),
              std::string::npos);
    // The counts from before are still set, so this also checks that an empty picture takes
    // precedence over them.
    d.seenEmpty = true;
    EXPECT_EQ(classify(d).finding, Finding::Nothing);
    // The shapes the same, the text not: a finding about the text, told as such.
    Difference text;
    text.glyphsDiffer = true;
    // A text that differs in colour alone is a colour finding; the subject is what tells it from a
    // shape's.
    text.textColourOnly = true;
    EXPECT_EQ(classify(text).finding, Finding::Colour);
    EXPECT_EQ(classify(text).subject, Subject::Text);
    // The text flags stay set. As soon as the shapes differ as well, the finding is about the
    // shapes.
    text.area = 3;
    text.coverage = 3;
    EXPECT_EQ(classify(text).subject, Subject::Shapes);
}

// The sheet's pixels, from its stored deflate blocks: RGB rows from the top.
std::vector<unsigned char> sheetPixels(const std::string &path, int &width, int &height) {
    // Reads the file whole. It must be a sheet the judge has just written: the offsets below count
    // on that layout and are not checked against the file's length.
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> file((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    auto be32 = [&](std::size_t at) {
        // PNG stores its numbers with the highest byte first: the bytes 0, 0, 1, 236 give 256 +
        // 236 = 492, the width the sheet test expects.
        return static_cast<int>(file[at] << 24 | file[at + 1] << 16 | file[at + 2] << 8 |
                                file[at + 3]);
    };
    // The signature takes 8 bytes, the header chunk's length and type 4 each, so the width stands
    // at 16 and the height at 20.
    width = be32(16);
    height = be32(20);
    // 8 bytes of signature and 25 of header chunk (length 4, type 4, data 13, checksum 4) make 33.
    // The pixel data must follow at once, with no other chunk between.
    std::size_t at = 33; // the IDAT chunk
    // The chunk's length counts its data alone, which begins 8 bytes on, after length and type.
    const std::size_t end = at + 8 + static_cast<std::size_t>(be32(at));
    std::vector<unsigned char> raw;
    // Starts past the chunk's length and type and the 2 bytes of zlib header, and stops before the
    // 4 byte checksum that closes the zlib stream. The end is found by position, not by the last
    // block's flag.
    for (at += 8 + 2; at < end - 4;) {
        // A stored block has a flag byte, its length with the low byte first, the length's
        // complement, then the bytes as they are: 5 bytes before the data. A block holds at most
        // 65535 bytes, so a sheet of this size needs several.
        const std::size_t n = file[at + 1] | file[at + 2] << 8;
        raw.insert(raw.end(), file.begin() + static_cast<long>(at + 5),
                   file.begin() + static_cast<long>(at + 5 + n));
        at += 5 + n;
    }
    std::vector<unsigned char> rgb;
    // Each PNG row begins with a byte that names its filter: 492 pixels make 492 x 3 + 1 = 1477
    // bytes.
    const std::size_t stride = static_cast<std::size_t>(width) * 3 + 1;
    for (int y = 0; y < height; y++) {
        // Leaves the filter byte out and takes the rest as colours, which holds for rows stored
        // without a filter.
        rgb.insert(rgb.end(), raw.begin() + static_cast<long>(stride * y + 1),
                   raw.begin() + static_cast<long>(stride * (y + 1)));
    }
    return rgb;
}

TEST(Judge, SheetShowsTheBackgroundGlyphsAndBoxesTheDifference) {
    Drawing expected = text("Hi");
    expected.clearR = 1;
    expected.clearG = 1;
    expected.clearB = 1; // white, as the glyphs
    // The twelve set bits are a solid block 2 wide and 6 high. It is the shape of font 1's 'H', so
    // the 'H' has pixels to draw.
    GlyphShape bar{Glyph{1, 'H'}, 0, 0, 2, 6, std::vector<bool>(12, true)};
    expected.shapes = {bar};
    Drawing seen = expected;
    // The drawing was copied after the background and shapes were set, so the second character is
    // all that differs.
    seen.primitives[1].glyph.character = 'o';
    const std::string path = ::testing::TempDir() + "judge-sheet.png";
    // The returned result is not needed: the test is about the sheet written to the path.
    comparePicture(expected, seen, seen, path, "the lesson's");
    int width = 0, height = 0;
    const std::vector<unsigned char> rgb = sheetPixels(path, width, height);
    // Three panels of 160 pixels and 12 for two gaps of 6, so a panel begins 166 pixels after the
    // one before it. The pixel lookups below depend on this size.
    ASSERT_EQ(width, 160 * 3 + 12);
    ASSERT_EQ(height, 160);
    auto pixel = [&](int x, int y) { // y from the bottom
        // The rows are stored from the top, so y is turned over: y = 10 is row 160 - 1 - 10 = 149.
        const std::size_t i = (static_cast<std::size_t>(height - 1 - y) * width + x) * 3;
        return std::vector<int>{rgb[i], rgb[i + 1], rgb[i + 2]};
    };
    EXPECT_EQ(pixel(150, 10), (std::vector<int>{255, 255, 255})); // the real background
    // The 'H' stands at x = 10.2, so its pixels begin in column 10, and column 9 is the one just
    // outside it.
    EXPECT_EQ(pixel(9, 121), (std::vector<int>{0, 0, 0})); // the white glyph outlined on white
    // The 'o' differs: a red box around its place on both pictures.
    bool boxed[2] = {false, false};
    // Looks at the first two panels. The drawings hold nothing but white, so pure red there can
    // come from the box alone; one such pixel is enough, and the box's exact size is left open.
    for (int panel = 0; panel < 2; panel++) {
        for (int y = 110; y < 140; y++) {
            // The second glyph stands at x = 10.2 + 9 = 19.2 with its baseline in row 120, so this
            // window surrounds it and leaves out the 'H' at 10.
            for (int x = 15; x < 35; x++) {
                boxed[panel] =
                    boxed[panel] || pixel(panel * 166 + x, y) == std::vector<int>{255, 0, 0};
            }
        }
    }
    EXPECT_TRUE(boxed[0]);
    EXPECT_TRUE(boxed[1]);
    std::remove(path.c_str());
}

// Stands for one picture's verdict with just the finding set; a test that needs one of the flags
// sets it by hand.
PictureResult result(Finding finding) {
    PictureResult r;
    r.finding = finding;
    return r;
}

TEST(Judge, HintsOnlyWhereTheDifferenceNamesTheCause) {
    using F = Finding;
    // Results that carry a flag besides the finding. The table uses them next to plain ones of the
    // same finding, to show that some hints depend on the flag.
    PictureResult letters = result(F::Text), both = result(F::Extra), again = result(F::Colour),
                  across = result(F::Shifted);
    letters.lettersOnly = true;
    PictureResult part = result(F::Missing);
    // This flag separates the two kinds of missing: with it the table expects the hint about the
    // shadow, without it none.
    part.allAmong = true;
    both.containsAll = true;
    again.againOnly = true;
    struct Hint {
        const char *exercise;
        // One result per picture of the exercise, in order; several hints depend on which picture
        // is wrong and not merely on how many are.
        std::vector<PictureResult> results;
        const char *words; // "": no hint
    } hints[] = {
        // The turns before glTranslatef: every picture wrong.
        {"wirebox-turns",
         {result(F::Other), result(F::Other), result(F::Other), result(F::Other)},
         ""},
        {"wirebox-turns",
         {result(F::Right), result(F::Mirrored), result(F::Right), result(F::Other)},
         "turns about y the wrong way"},
        {"wirebox-turns",
         {result(F::Right), result(F::Right), result(F::Right), result(F::Other)},
         "the order of the calls"},
        // A ball that left the window is nothing drawn in one picture, not a list unreached.
        {"twinball-list", {result(F::Nothing), result(F::Right)}, ""},
        {"twinball-list", {result(F::Nothing), result(F::Nothing)}, "glNewList"},
        {"twinball-shadow", {result(F::Other), result(F::Other), result(F::Other)}, ""},
        {"twinball-shadow", {part, part, part}, "The shadow is missing"},
        // Drawn, smaller: not missing.
        {"twinball-shadow", {result(F::Missing), result(F::Missing), result(F::Missing)}, ""},
        {"checkerball-twin", {part, result(F::Missing)}, ""},
        {"wirebox-axes", {part, part}, "Lines are missing: the three axes"},
        // Picture 1 is a second repaint, the grid never moves, and pictures 1, 2 and 4 of
        // the projection cannot round: no hint promises these.
        {"typeplate-marker", {again, again}, ""},
        {"checkerball-transform", {across, across}, ""},
        {"checkerball-transform",
         {result(F::Other), result(F::PartMoved)},
         "the translation to (ballX, ballY)"},
        {"wirebox-projection",
         {result(F::Nearly), result(F::Nearly), result(F::Nearly), result(F::Nearly)},
         ""},
        {"twinball-floor",
         {result(F::Right), result(F::Other), result(F::Right)},
         "REBOUND_VELOCITY"},
        {"typeplate-drawtext", {across, across}, ""},
        {"typeplate-drawtext", {letters, result(F::Right)}, "the loop"},
        {"typeplate-marker", {result(F::Colour), result(F::Colour)}, ""},
        {"checkerball-culling", {result(F::Other), result(F::Other)}, ""},
        {"checkerball-culling", {both, both}, "culling is not on"},
        {"typeplate-centred", {across, across}, ""},
        {"typeplate-centred", {result(F::Right), across}, "the window's as it is now"},
    };
    // What tells a part not drawn from a part drawn smaller, from the pictures themselves.
    const Drawing two = scene({box(20, 20, 60, 60, RED), box(100, 20, 140, 60, GREEN)});
    // The second square is gone altogether: 1600 pixels are lacking.
    const Drawing one = scene({box(20, 20, 60, 60, RED)});
    // The second square is still there, shrunk from 40 to 20 pixels a side inside its old place:
    // 1200 pixels are lacking and none are added.
    const Drawing smaller = scene({box(20, 20, 60, 60, RED), box(110, 30, 130, 50, GREEN)});
    const PictureResult gone = comparePicture(two, one, one, "", "the solution's");
    const PictureResult shrunk = comparePicture(two, smaller, smaller, "", "the solution's");
    // Both pictures get the same finding, so the hints below must tell them apart by something
    // else in the result.
    EXPECT_EQ(static_cast<int>(gone.finding), static_cast<int>(F::Missing));
    EXPECT_EQ(static_cast<int>(shrunk.finding), static_cast<int>(F::Missing));
    // Searching backwards from position 0 finds the words only at the very start, so the hint has
    // to begin with them.
    EXPECT_EQ(hintFor("twinball-shadow", {gone, gone}).rfind("The shadow is missing", 0), 0U);
    EXPECT_EQ(hintFor("twinball-shadow", {shrunk, shrunk}), "");
    for (const Hint &h : hints) {
        SCOPED_TRACE(std::string(h.exercise) + " " + h.words);
        const std::string hint = hintFor(h.exercise, h.results);
        // No hint must be compared as an equal empty string: a search for empty words would
        // succeed in any hint.
        if (*h.words == 0) {
            EXPECT_EQ(hint, "");
        } else {
            EXPECT_NE(hint.find(h.words), std::string::npos) << hint;
        }
    }
}

} // namespace
