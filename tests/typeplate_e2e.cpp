// The real typeplate executables, both configurations: the window a user sees, found by its
// title, its first picture, and that keys (ESC included) change nothing and end nothing.
#include <gtest/gtest.h>

#include "image.h"
#include "terminal.h"
#include "xwindow.h"

#include <GL/glx.h>
#include <algorithm>
#include <unistd.h>

namespace {

struct Program {
    const char *path;
    const char *title;
    bool doubleBuffered;
};

std::ostream &operator<<(std::ostream &out, const Program &program) {
    return out << program.path;
}

const Program PROGRAMS[] = {
    {TYPEPLATE_PATH, "GLUT bitmap fonts (Single buffered)", false},
    {TYPEPLATE_DOUBLE_PATH, "GLUT bitmap fonts (Double buffered)", true},
};

const Rgb WHITE = {255, 255, 255};
const Rgb BLACK = {0, 0, 0};
const Rgb RED = {255, 0, 0};

// Whether the GL configuration of the window's visual has a back buffer.
bool hasBackBuffer(Display *display, Window window) {
    XWindowAttributes attributes;
    XGetWindowAttributes(display, window, &attributes);
    XVisualInfo wanted{};
    wanted.visualid = XVisualIDFromVisual(attributes.visual);
    int count = 0;
    XVisualInfo *visual = XGetVisualInfo(display, VisualIDMask, &wanted, &count);
    int doubleBuffer = -1;
    if (visual != nullptr) {
        glXGetConfig(display, visual, GLX_DOUBLEBUFFER, &doubleBuffer);
        XFree(visual);
    }
    return doubleBuffer == 1;
}

// The box of the pixels of one colour within a rectangle of the image; all -1 if none.
Box inkIn(const Image &image, Rgb colour, int left, int bottom, int right, int top) {
    Box box;
    for (int y = bottom; y <= top; y++) {
        for (int x = left; x <= right; x++) {
            if (!near(image.at(x, y), colour)) {
                continue;
            }
            if (box.left < 0) {
                box = {x, y, x, y};
            }
            box = {std::min(box.left, x), std::min(box.bottom, y), std::max(box.right, x),
                   std::max(box.top, y)};
        }
    }
    return box;
}

// The picture, as the first repaint after start-up must give it: black text on white, item 1
// from the left edge on the baseline y = 270, and only the marker red, from the centre.
void expectPicture(const Image &image) {
    ASSERT_EQ(image.width, 600);
    ASSERT_EQ(image.height, 300);
    const int white = countPixels(image, WHITE);
    const int black = countPixels(image, BLACK);
    const int red = countPixels(image, RED);
    EXPECT_EQ(white + black + red, 600 * 300)
        << white << " white, " << black << " black, " << red << " red";
    EXPECT_GT(white, 600 * 300 * 9 / 10) << "a white background";

    // Glyph offsets put the first ink a pixel or two right of a start point.
    const Box first = inkIn(image, BLACK, 0, 262, 8, 298);
    EXPECT_LE(first.left, 2) << "item 1 from the left edge: first ink at x = " << first.left;
    EXPECT_GE(first.left, 0) << "no black at item 1's start";
    EXPECT_NEAR(first.bottom, 270, 1) << "item 1's first glyph stands on y = 270";

    const Box marker = boundingBox(image, RED);
    EXPECT_GE(marker.left, 300) << "the marker starts at the centre, x = 300";
    EXPECT_LE(marker.left, 302) << "the marker starts at the centre, x = 300";
    EXPECT_LT(marker.right, 552) << "the marker ends within its 252-pixel advance";
    EXPECT_GE(marker.bottom, 150 - 4) << "the marker stands on y = 150";
    EXPECT_LE(marker.top, 150 + 12) << "the marker stands on y = 150";
    EXPECT_NEAR(inkIn(image, RED, 300, 140, 308, 170).bottom, 150, 1)
        << "the marker's first glyph stands on y = 150";
}

std::string firstDifference(const Image &seen, const Image &expected) {
    for (int y = 0; y < seen.height && y < expected.height; y++) {
        for (int x = 0; x < seen.width && x < expected.width; x++) {
            if (!near(seen.at(x, y), expected.at(x, y))) {
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
                       "): " + describe(seen.at(x, y)) + ", expected " +
                       describe(expected.at(x, y));
            }
        }
    }
    return seen.width == expected.width && seen.height == expected.height ? "" : "another size";
}

class TypeplateProgram : public ::testing::TestWithParam<Program> {};

TEST_P(TypeplateProgram, ShowsItsTextAndIgnoresEveryKey) {
    const Program &program = GetParam();
    XConnection x;
    // A pseudo-terminal for standard output and error, to see that nothing is written there.
    TerminalChild child({program.path});

    const Window window = findWindow(x.display, program.title, 10000);
    ASSERT_NE(window, 0u) << "no window titled \"" << program.title << "\"";
    const Size size = windowSize(x.display, window);
    EXPECT_EQ(size.width, 600);
    EXPECT_EQ(size.height, 300);
    EXPECT_EQ(hasBackBuffer(x.display, window), program.doubleBuffered);
    moveWindow(x.display, window, 20, 20);
    // Drawn, and drawn again since the move uncovered its first row and column: the corners
    // there are the white of the page, not the black of a screen area never painted.
    const Image first = grabWhen(x.display, window, [](const Image &i) {
        return countPixels(i, RED) > 0 && near(i.at(0, 0), WHITE) &&
               near(i.at(0, i.height - 1), WHITE) && near(i.at(i.width - 1, i.height - 1), WHITE);
    });
    expectPicture(first);
    const auto same = [&first](const Image &i) { return firstDifference(i, first).empty(); };

    // ESC on its own first: a window that is gone would make the next key an X error.
    int status = 0;
    sendKey(x.display, window, "Escape");
    ASSERT_FALSE(child.waitExit(500, status)) << "ended after ESC, status " << status;
    for (const char *key : {"q", "Q", "space", "Return", "x", "1", "F1", "Left"}) {
        sendKey(x.display, window, key);
    }
    ASSERT_FALSE(child.waitExit(500, status)) << "ended after the keys, status " << status;
    EXPECT_EQ(firstDifference(grabWhen(x.display, window, same), first), "") << "after the keys";

    // Uncovering repaints: the same picture, colours included.
    for (int repaint = 1; repaint <= 2; repaint++) {
        setMapped(x.display, window, false);
        setMapped(x.display, window, true);
        EXPECT_EQ(firstDifference(grabWhen(x.display, window, same), first), "")
            << "after uncovering " << repaint;
    }

    // A size change: GLUT's own handling keeps the viewport on the whole window, so the marker
    // starts at the new centre, x = 220, and is cut at the right edge.
    resizeWindow(x.display, window, 440, 300);
    const Image narrow = grabWhen(x.display, window, [](const Image &i) {
        return i.width == 440 && boundingBox(i, RED).left < 300;
    });
    ASSERT_EQ(narrow.width, 440);
    const Box marker = boundingBox(narrow, RED);
    EXPECT_GE(marker.left, 220) << "the marker starts at the centre, x = 220";
    EXPECT_LE(marker.left, 222) << "the marker starts at the centre, x = 220";
    EXPECT_GE(marker.right, 440 - 9) << "the marker reaches the right edge";
    EXPECT_LE(marker.top, 150 + 12) << "the marker does not wrap";
    EXPECT_GE(marker.bottom, 150 - 4) << "the marker does not wrap";

    ASSERT_FALSE(child.waitExit(0, status)) << "ended, status " << status;
    child.readQuiet(100);
    EXPECT_EQ(child.output, "") << "the program wrote to its standard output or error";
    // The destructor kills it.
}

INSTANTIATE_TEST_SUITE_P(BothConfigurations, TypeplateProgram, ::testing::ValuesIn(PROGRAMS),
                         [](const ::testing::TestParamInfo<Program> &info) {
                             return info.param.doubleBuffered ? "DoubleBuffered" : "SingleBuffered";
                         });

} // namespace
