// typeplate through its own repaint, in a real 600 x 300 window, in the configuration of the
// scene library this test is linked with: the calls one repaint makes, and the picture they
// draw at the start size, on later repaints and after size changes.
//
// The test is linked with --wrap for the six calls a repaint makes, so each call is logged on
// its way to the real GL or GLUT function.
#include <gtest/gtest.h>

#include "glwindow.h"
#include "image.h"
#include "typeplate.h"

#include <GL/glut.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
void __real_glClear(GLbitfield mask);
void __real_glColor3f(GLfloat red, GLfloat green, GLfloat blue);
void __real_glRasterPos2f(GLfloat x, GLfloat y);
void __real_glFlush();
void __real_glutBitmapCharacter(void *font, int character);
void __real_glutSwapBuffers();
}

namespace {

std::vector<std::string> calls;

std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g",
                  static_cast<double>(value)); // tells any two floats apart
    return text;
}

std::string fontName(void *font) {
    if (font == GLUT_BITMAP_TIMES_ROMAN_24) {
        return "GLUT_BITMAP_TIMES_ROMAN_24";
    }
    if (font == GLUT_BITMAP_9_BY_15) {
        return "GLUT_BITMAP_9_BY_15";
    }
    if (font == GLUT_BITMAP_HELVETICA_18) {
        return "GLUT_BITMAP_HELVETICA_18";
    }
    return "another font";
}

std::string rasterPos(float x, float y) {
    return "glRasterPos2f(" + number(x) + ", " + number(y) + ")";
}

std::string colour(float r, float g, float b) {
    return "glColor3f(" + number(r) + ", " + number(g) + ", " + number(b) + ")";
}

// One entry for a run of characters in one font, so that a text reads as a string.
std::string characters(void *font, const std::string &text) {
    return "glutBitmapCharacter(" + fontName(font) + ", \"" + text + "\")";
}

} // namespace

extern "C" {
void __wrap_glClear(GLbitfield mask) {
    calls.push_back(mask == GL_COLOR_BUFFER_BIT ? "glClear(GL_COLOR_BUFFER_BIT)"
                                                : "glClear(" + std::to_string(mask) + ")");
    __real_glClear(mask);
}
void __wrap_glColor3f(GLfloat red, GLfloat green, GLfloat blue) {
    calls.push_back(colour(red, green, blue));
    __real_glColor3f(red, green, blue);
}
void __wrap_glRasterPos2f(GLfloat x, GLfloat y) {
    calls.push_back(rasterPos(x, y));
    __real_glRasterPos2f(x, y);
}
void __wrap_glFlush() {
    calls.emplace_back("glFlush()");
    __real_glFlush();
}
void __wrap_glutBitmapCharacter(void *font, int character) {
    // A character in the font of the run before it joins that run, before its closing `")`.
    const std::string run = characters(font, "");
    const std::string head = run.substr(0, run.size() - 2);
    if (!calls.empty() && calls.back().compare(0, head.size(), head) == 0) {
        calls.back().insert(calls.back().size() - 2, 1, static_cast<char>(character));
    } else {
        calls.push_back(characters(font, std::string(1, static_cast<char>(character))));
    }
    __real_glutBitmapCharacter(font, character);
}
void __wrap_glutSwapBuffers() {
    calls.emplace_back("glutSwapBuffers()");
    __real_glutSwapBuffers();
}
}

namespace {

#ifdef DOUBLE_BUFFERED
const bool DOUBLE = true;
#else
const bool DOUBLE = false;
#endif

const Rgb WHITE = {255, 255, 255};
const Rgb BLACK = {0, 0, 0};
const Rgb RED = {255, 0, 0};

struct Item {
    const char *name;
    float x, y; // start point, normalized device coordinates
    void *font;
    const char *text;
    Rgb colour;
};

const Item ITEMS[] = {
    {"item 1", -1.0f, 0.8f, GLUT_BITMAP_TIMES_ROMAN_24, "Das ist GLUT_BITMAP_TIMES_ROMAN_24.",
     BLACK},
    {"item 2", -0.5f, 0.3f, GLUT_BITMAP_9_BY_15, "Und das nennt sich \"GLUT_BITMAP_9_BY_15\".",
     BLACK},
    {"item 3", -0.75f, -0.75f, GLUT_BITMAP_HELVETICA_18,
     "Es gibt u.a. auch GLUT_BITMAP_HELVETICA_18.", BLACK},
    {"centre marker", 0.0f, 0.0f, GLUT_BITMAP_9_BY_15, "<-- Fenster-Mitte bei (0,0)!", RED},
};

// The pixel a start point falls in, counted from the lower-left corner: the raster position
// is ((x + 1) W / 2, (y + 1) H / 2), and a glyph's bitmap is placed from its integer part.
struct Pixel {
    int x, y;
};

Pixel startPixel(const Item &item, int width, int height) {
    return {static_cast<int>(std::floor((static_cast<double>(item.x) + 1) * width / 2)),
            static_cast<int>(std::floor((static_cast<double>(item.y) + 1) * height / 2))};
}

// Rows around a baseline that hold all of an item's glyphs, capitals above and underscores
// below, and nothing of the other items' at the window sizes used here.
const int BAND_BELOW = 8;
const int BAND_ABOVE = 28;

// Paints the window green first, so that the picture grabbed is the one this repaint showed.
Image repaint() {
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (DOUBLE) {
        glutSwapBuffers();
    }
    glFlush();
    glClearColor(1, 1, 1, 1);
    onDisplay();
    return grabTestWindow();
}

std::string at(int x, int y) {
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

bool inside(const Image &image, int x, int y) {
    return x >= 0 && y >= 0 && x < image.width && y < image.height;
}

// Every pixel is the background, the text's black or the marker's red.
void expectThreeColours(const Image &image) {
    const int all = image.width * image.height;
    const int white = countPixels(image, WHITE);
    const int black = countPixels(image, BLACK);
    const int red = countPixels(image, RED);
    EXPECT_EQ(white + black + red, all)
        << white << " white, " << black << " black, " << red << " red of " << all << " pixels";
    EXPECT_GT(white, all * 9 / 10) << "a white background";
}

// Glyph offsets put the first ink a pixel or two right of the start point; the first glyph
// of every item sits on the baseline.
void expectItemStart(const Image &image, const Item &item) {
    const Pixel start = startPixel(item, image.width, image.height);
    const Box first = boundingBoxIn(image, item.colour, start.x - 4, start.y - 4, start.x + 8,
                                    start.y + BAND_ABOVE);
    ASSERT_GE(first.left, 0) << item.name << ": no " << describe(item.colour)
                             << " ink near its start " << at(start.x, start.y);
    EXPECT_GE(first.left, start.x)
        << item.name << ": ink left of its start " << at(start.x, start.y);
    EXPECT_LE(first.left, start.x + 2) << item.name << ": first ink at column " << first.left
                                       << ", start " << at(start.x, start.y);
    EXPECT_NEAR(first.bottom, start.y, 1)
        << item.name << ": first glyph's baseline, start " << at(start.x, start.y);
}

// Each test begins where the program's start-up leaves it: a 600 x 300 window and the colours
// of initScene. What a repaint then leaves behind is the test's to see.
class Typeplate : public ::testing::Test {
  protected:
    void SetUp() override {
        if (glutGet(GLUT_WINDOW_WIDTH) != 600 || glutGet(GLUT_WINDOW_HEIGHT) != 300) {
            resizeTestWindow(600, 300);
        }
        initScene();
    }
};

TEST_F(Typeplate, Configuration) {
    EXPECT_EQ(WINDOW_WIDTH, 600);
    EXPECT_EQ(WINDOW_HEIGHT, 300);
    EXPECT_EQ(DISPLAY_MODE, DOUBLE ? GLUT_RGB | GLUT_DOUBLE : GLUT_RGB | GLUT_SINGLE);
    EXPECT_STREQ(WINDOW_TITLE, DOUBLE ? "GLUT bitmap fonts (Double buffered)"
                                      : "GLUT bitmap fonts (Single buffered)");
    EXPECT_EQ(glutGet(GLUT_WINDOW_DOUBLEBUFFER), DOUBLE ? 1 : 0);
}

TEST_F(Typeplate, OneRepaintIsThisSequenceOfCalls) {
    std::vector<std::string> expected = {"glClear(GL_COLOR_BUFFER_BIT)"};
    for (const Item &item : ITEMS) {
        if (&item == &ITEMS[3]) {
            expected.push_back(colour(1, 0, 0)); // red before the marker's raster position
        }
        expected.push_back(rasterPos(item.x, item.y));
        expected.push_back(characters(item.font, item.text));
    }
    expected.push_back(colour(0, 0, 0));
    if (DOUBLE) {
        expected.emplace_back("glutSwapBuffers()");
    }
    expected.emplace_back("glFlush()");

    for (int repaint = 1; repaint <= 2; repaint++) {
        calls.clear();
        onDisplay();
        EXPECT_EQ(calls, expected) << "repaint " << repaint;
    }
}

TEST_F(Typeplate, TextLengthsAndAdvances) {
    const size_t lengths[] = {35, 41, 43, 28};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(std::strlen(ITEMS[i].text), lengths[i]) << ITEMS[i].name;
    }
    // drawText leaves the raster position after the last glyph: 9 pixels a glyph in 9 x 15.
    struct Case {
        const Item &item;
        float endX, endY; // window coordinates
    };
    const Case cases[] = {{ITEMS[1], 150 + 369, 195}, {ITEMS[3], 300 + 252, 150}};
    for (const Case &c : cases) {
        drawText(c.item.x, c.item.y, c.item.font, c.item.text);
        GLfloat position[4];
        glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
        EXPECT_FLOAT_EQ(position[0], c.endX) << c.item.name;
        EXPECT_FLOAT_EQ(position[1], c.endY) << c.item.name;
    }
}

TEST_F(Typeplate, StartPicture) {
    const Image image = repaint();
    ASSERT_EQ(image.width, 600);
    ASSERT_EQ(image.height, 300);
    expectThreeColours(image);
    for (const Item &item : ITEMS) {
        expectItemStart(image, item);
    }

    // The 9 x 15 items end within their last 9-pixel cell, and no ink lies past their
    // advance: item 2 ends at x = 519, the marker at x = 552.
    for (const Item *item : {&ITEMS[1], &ITEMS[3]}) {
        const Pixel start = startPixel(*item, 600, 300);
        const int end = start.x + 9 * static_cast<int>(std::strlen(item->text));
        const Box line =
            boundingBoxIn(image, item->colour, 0, start.y - BAND_BELOW, 599, start.y + 12);
        EXPECT_GE(line.right, end - 9) << item->name << " ends at " << end;
        EXPECT_LT(line.right, end) << item->name << " ends at " << end;
    }

    // Red is the marker's alone: nothing above, below or beside its one line.
    const Box red = boundingBox(image, RED);
    const char *only = "red only in the marker's line, from (300, 150) to x = 552";
    EXPECT_GE(red.left, 300) << only;
    EXPECT_LT(red.right, 552) << only;
    EXPECT_GE(red.bottom, 150 - 4) << only;
    EXPECT_LE(red.top, 150 + 12) << only;

    // The repaint leaves black current, and the marker's red in the raster colour.
    GLfloat current[4];
    GLfloat raster[4];
    glGetFloatv(GL_CURRENT_COLOR, current);
    glGetFloatv(GL_CURRENT_RASTER_COLOR, raster);
    for (int c = 0; c < 3; c++) {
        EXPECT_EQ(current[c], 0.0f) << "channel " << c << " of the current colour after a repaint";
        EXPECT_EQ(raster[c], c == 0 ? 1.0f : 0.0f)
            << "channel " << c << " of the marker's raster colour";
    }
}

// The first pixel where two pictures differ, or an empty string.
std::string firstDifference(const Image &seen, const Image &expected) {
    if (seen.width != expected.width || seen.height != expected.height) {
        return "size " + at(seen.width, seen.height) + ", expected " +
               at(expected.width, expected.height);
    }
    for (int y = 0; y < seen.height; y++) {
        for (int x = 0; x < seen.width; x++) {
            if (!near(seen.at(x, y), expected.at(x, y))) {
                return "pixel " + at(x, y) + ": " + describe(seen.at(x, y)) + ", expected " +
                       describe(expected.at(x, y));
            }
        }
    }
    return "";
}

TEST_F(Typeplate, EveryRepaintTheSamePicture) {
    const Image first = repaint();
    for (int repaint = 2; repaint <= 4; repaint++) {
        const Image later = ::repaint();
        EXPECT_EQ(firstDifference(later, first), "") << "repaint " << repaint;
    }
    // GLUT's own repaint, when the window is uncovered.
    glutHideWindow();
    pumpEvents(150);
    glutShowWindow();
    pumpEvents(300);
    EXPECT_EQ(firstDifference(grabTestWindow(), first), "") << "after uncovering";
}

// An item's ink, as offsets from its start pixel, taken from the picture at the start size.
std::vector<Pixel> inkOf(const Image &image, const Item &item) {
    const Pixel start = startPixel(item, image.width, image.height);
    std::vector<Pixel> ink;
    for (int y = start.y - BAND_BELOW; y <= start.y + BAND_ABOVE; y++) {
        for (int x = 0; x < image.width; x++) {
            if (inside(image, x, y) && near(image.at(x, y), item.colour)) {
                ink.push_back({x - start.x, y - start.y});
            }
        }
    }
    return ink;
}

TEST_F(Typeplate, ResizedWindowKeepsTheStartFractionsAndTheGlyphs) {
    const Image reference = repaint();
    std::vector<std::vector<Pixel>> inks;
    size_t allInk = 0;
    for (const Item &item : ITEMS) {
        inks.push_back(inkOf(reference, item));
        allInk += inks.back().size();
    }
    ASSERT_EQ(allInk, reference.rgb.size() / 3 - static_cast<size_t>(countPixels(reference, WHITE)))
        << "every pixel of ink belongs to one item's rows";

    // 440 wide: the marker (from x = 220) and item 2 (from x = 110) reach past the right edge.
    // 320 x 640: every item does.
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{800, 400}, Size{440, 300}, Size{320, 640}}) {
        resizeTestWindow(size.width, size.height);
        const Image image = repaint();
        const std::string where = "window " + at(size.width, size.height);
        ASSERT_EQ(image.width, size.width) << where;
        ASSERT_EQ(image.height, size.height) << where;
        expectThreeColours(image);

        // The same glyphs in pixels from each item's new start; what falls past an edge is cut.
        size_t shown = 0;
        for (size_t i = 0; i < 4; i++) {
            const Item &item = ITEMS[i];
            const Pixel start = startPixel(item, size.width, size.height);
            int wrong = 0;
            for (const Pixel &p : inks[i]) {
                const int x = start.x + p.x;
                const int y = start.y + p.y;
                if (!inside(image, x, y)) {
                    continue;
                }
                shown++;
                if (!near(image.at(x, y), item.colour) && wrong++ == 0) {
                    ADD_FAILURE() << where << ", " << item.name << " from " << at(start.x, start.y)
                                  << ": pixel " << at(x, y) << " is " << describe(image.at(x, y))
                                  << ", expected " << describe(item.colour);
                }
            }
            EXPECT_EQ(wrong, 0) << where << ", " << item.name << ": pixels not as expected";
        }
        // Nothing wraps or moves: no ink anywhere else.
        EXPECT_EQ(shown, image.rgb.size() / 3 - static_cast<size_t>(countPixels(image, WHITE)))
            << where;

        // Every character is still sent: the marker's advance ends past a narrow window's edge.
        GLfloat position[4];
        glGetFloatv(GL_CURRENT_RASTER_POSITION, position);
        EXPECT_FLOAT_EQ(position[0], size.width / 2.0f + 252) << where;
        EXPECT_FLOAT_EQ(position[1], size.height / 2.0f) << where;
    }
}

} // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    openTestWindow(WINDOW_TITLE, DISPLAY_MODE, WINDOW_WIDTH, WINDOW_HEIGHT, onDisplay);
    return RUN_ALL_TESTS();
}
