// The real wirebox executable, with a pseudo-terminal as its console and keys sent to its
// window: what a user sees in both.
#include <gtest/gtest.h>

#include "image.h"
#include "terminal.h"
#include "xwindow.h"

#include <fstream>
#include <iterator>
#include <sys/ioctl.h>
#include <sys/wait.h>

namespace {

const std::string START_PANEL = [] {
    std::ifstream file(WIREBOX_PANEL_PATH, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}();

std::string replaced(std::string text, const std::string &from, const std::string &to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

// The white edges across the middle row, once there are `expected` of them or after 5 s: the
// window repaints in its own time after a move or a key.
std::vector<double> edgesAcrossMiddle(Display *display, Window window, size_t expected) {
    const auto edges = [](const Image &i) { return runsInRow(i, 150, {255, 255, 255}, 60); };
    return edges(
        grabWhen(display, window, [&](const Image &i) { return edges(i).size() == expected; }));
}

// Sends a key and returns the texts of the screens it caused: one whole panel.
std::vector<std::string> pressAndRead(TerminalChild &console, Display *display, Window window,
                                      const std::string &key) {
    const size_t mark = console.output.size();
    sendKey(display, window, key);
    EXPECT_TRUE(console.readUntil(SCREEN_END, 5000, mark)) << "no panel after " << key;
    console.readQuiet(150);
    return screenTexts(console.output.substr(mark));
}

using Texts = std::vector<std::string>;

TEST(WireboxProgram, ConsolePanelAndWindowAnswerTheKeys) {
    XConnection x;
    TerminalChild console({WIREBOX_PATH});

    // The console: on the alternate screen, the start panel, its bytes unchanged, in one
    // screen; its last line has no line break.
    ASSERT_TRUE(console.readUntil(SCREEN_END, 10000)) << console.output;
    console.readQuiet(200);
    EXPECT_EQ(console.output.rfind(ENTER_SCREEN + SCREEN_BEGIN, 0), 0u) << console.output;
    EXPECT_EQ(screenTexts(console.output), Texts{START_PANEL});

    const Window window = findWindow(x.display, "Vantu goes OpenGL", 5000);
    ASSERT_NE(window, 0u) << "no window titled \"Vantu goes OpenGL\"";
    const Size size = windowSize(x.display, window);
    EXPECT_EQ(size.width, 300);
    EXPECT_EQ(size.height, 300);
    moveWindow(x.display, window, 20, 20);
    EXPECT_EQ(edgesAcrossMiddle(x.display, window, 4).size(), 4u) << "two squares at the start";

    // p: the (ON) moves behind /Orth., and the two squares become one.
    const std::string orthographic = replaced(START_PANEL, "Persp.(ON)/Orth.", "Persp./Orth.(ON)");
    EXPECT_EQ(pressAndRead(console, x.display, window, "p"), Texts{orthographic});
    EXPECT_EQ(edgesAcrossMiddle(x.display, window, 2).size(), 2u);

    // b: culling on; the picture stays one square under the orthographic view.
    const std::string culling = replaced(orthographic, "Culling (OFF)", "Culling (ON)");
    EXPECT_EQ(pressAndRead(console, x.display, window, "b"), Texts{culling});

    // Upper-case E with Shift: the eye moves away.
    const std::string farther = replaced(culling, "eyez    =  10.00", "eyez    =  11.00");
    EXPECT_EQ(pressAndRead(console, x.display, window, "E"), Texts{farther});

    // The terminal resized to 30 x 12: the panel at once again, without a key, cut to its
    // top-left 12 lines of 30 cells, so that nothing wraps or scrolls.
    winsize small{};
    small.ws_col = 30;
    small.ws_row = 12;
    const size_t atResize = console.output.size();
    ioctl(console.master, TIOCSWINSZ, &small);
    ASSERT_TRUE(console.readUntil(SCREEN_END, 3000, atResize)) << "no panel after the resize";
    // Each line feed begins a row; a row's carriage return takes no cell.
    std::string cut;
    for (size_t at = 0, row = 0; row < 12; row++) {
        const size_t next = farther.find('\n', at);
        const bool returns = farther.compare(at, 1, "\r") == 0;
        cut +=
            (row > 0 ? "\n" : "") + farther.substr(at, std::min(next - at, 30 + size_t{returns}));
        at = next + 1;
    }
    EXPECT_EQ(screenTexts(console.output.substr(atResize)), Texts{cut});
    // Autowrap off for that screen, the terminal being narrower than the panel.
    EXPECT_EQ(console.output.find(SCREEN_BEGIN + "\x1b[?7l", atResize), atResize)
        << console.output.substr(atResize);

    // ESC ends the program at once: status 0, no new panel, the shell's screen back and the
    // last panel once more below its lines, the prompt on a line of its own after it.
    const size_t mark = console.output.size();
    sendKey(x.display, window, "Escape");
    int status = 0;
    ASSERT_TRUE(console.waitExit(5000, status)) << "still running after ESC";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(console.output.substr(mark), LEAVE_SCREEN + farther + "\r\n");
}

} // namespace
