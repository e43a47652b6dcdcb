// The real wirebox executable, with a pseudo-terminal as its console and keys sent to its
// window: what a user sees in both.
#include <gtest/gtest.h>

#include "image.h"
#include "terminal.h"
#include "xwindow.h"

#include <sys/wait.h>

namespace {

const std::string CLEAR = "\x1b[H\x1b[2J";

const std::string START_PANEL = "\n\r Press (keeping the GLUT window activated):"
                                "\n\n\r <ESC>  to quit"
                                "\n\n\r b         toggle Backface Culling (OFF)"
                                "\n\n\r e / E     decrease/increase Eye point z-coord."
                                "\n\n\r p         toggle projection: Persp.(ON)/Orth."
                                "\n\n\r x / X     decrease/increase X-rotation angle"
                                "\n\n\r y / Y     decrease/increase Y-rotation angle"
                                "\n\n\r z / Z     decrease/increase Z-rotation angle"
                                "\n\n\r Current values: eyez    =  10.00"
                                "\n\r                 angle[X]=   0.00"
                                "\n\r                 angle[Y]=   0.00"
                                "\n\r                 angle[Z]=   0.00";

std::string replaced(std::string text, const std::string &from, const std::string &to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

std::vector<double> edgesAcrossMiddle(Display *display, Window window) {
    return runsInRow(grabWindow(display, window), 150, {255, 255, 255}, 60);
}

// Sends a key and returns the console output it caused: a clear and one whole panel.
std::string pressAndRead(TerminalChild &console, Display *display, Window window,
                         const std::string &key) {
    const size_t mark = console.output.size();
    sendKey(display, window, key);
    EXPECT_TRUE(console.readUntil("angle[Z]=", 5000, mark)) << "no panel after " << key;
    console.readQuiet(150);
    return console.output.substr(mark);
}

TEST(WireboxProgram, ConsolePanelAndWindowAnswerTheKeys) {
    XConnection x;
    TerminalChild console({WIREBOX_PATH});

    // The console: one clear, then the start panel, whose last line has no line break.
    ASSERT_TRUE(console.readUntil("angle[Z]=   0.00", 10000)) << console.output;
    console.readQuiet(200);
    EXPECT_EQ(console.output, CLEAR + START_PANEL);

    const Window window = findWindow(x.display, "Vantu goes OpenGL", 5000);
    ASSERT_NE(window, 0u) << "no window titled \"Vantu goes OpenGL\"";
    const Size size = windowSize(x.display, window);
    EXPECT_EQ(size.width, 300);
    EXPECT_EQ(size.height, 300);
    moveWindow(x.display, window, 20, 20);
    EXPECT_EQ(edgesAcrossMiddle(x.display, window).size(), 4u) << "two squares at the start";

    // p: the (ON) moves behind /Orth., and the two squares become one.
    const std::string orthographic = replaced(START_PANEL, "Persp.(ON)/Orth.", "Persp./Orth.(ON)");
    EXPECT_EQ(pressAndRead(console, x.display, window, "p"), CLEAR + orthographic);
    EXPECT_EQ(edgesAcrossMiddle(x.display, window).size(), 2u);

    // b: culling on; the picture stays one square under the orthographic view.
    EXPECT_EQ(pressAndRead(console, x.display, window, "b"),
              CLEAR + replaced(orthographic, "Culling (OFF)", "Culling (ON)"));

    // Upper-case E with Shift: the eye moves away.
    const std::string farther = pressAndRead(console, x.display, window, "E");
    EXPECT_NE(farther.find("eyez    =  11.00"), std::string::npos) << farther;

    // ESC ends the program at once: status 0 and no new panel.
    const size_t mark = console.output.size();
    sendKey(x.display, window, "Escape");
    int status = 0;
    ASSERT_TRUE(console.waitExit(5000, status)) << "still running after ESC";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(console.output.substr(mark), "");
}

} // namespace
