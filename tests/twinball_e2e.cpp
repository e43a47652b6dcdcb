// The real twinball executable with a pseudo-terminal as its console: the banner and the key
// wait before the window, the mirror frames, the keys, and the terminal left as it was.
#include <gtest/gtest.h>

#include "terminal.h"
#include "xwindow.h"

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char *const TITLE = "conHopsel [toggle (r)ed,(c)onsole,(b)all]";
const std::string RESIZE = "\x1b[8;25;49t";
const std::string CLEAR = "\x1b[H\x1b[2J";
const std::string BANNER = "\n\n\rconsole Hopsel \n\r[toggle (r)ed, (c)onsole, (b)all]            "
                           "\n\n\r(press any key)";
const std::string FRAME_BEGIN = "\x1b[?2026h" + CLEAR;
const std::string FRAME_END = "\x1b[?2026l";

std::string lastFrame(const std::string &output) {
    const size_t end = output.rfind(FRAME_END);
    if (end == std::string::npos) {
        return "";
    }
    const size_t begin = output.rfind(FRAME_BEGIN, end);
    return begin == std::string::npos
               ? ""
               : output.substr(begin + FRAME_BEGIN.size(), end - begin - FRAME_BEGIN.size());
}

// The rows of a frame, each as its text without the line break.
std::vector<std::string> rows(const std::string &frame) {
    std::vector<std::string> result;
    for (size_t at = 0, next; (next = frame.find("\n\r", at)) != std::string::npos; at = next + 2) {
        result.push_back(frame.substr(at, next - at));
    }
    return result;
}

size_t count(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        n++;
    }
    return n;
}

class TwinballProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("LC_ALL", "C.UTF-8", 1);
    }
};

TEST_F(TwinballProgram, BannerKeyWaitMirrorAndEnd) {
    XConnection x;
    TerminalChild console({TWINBALL_PATH});

    // Sized, cleared, the banner, and no window until a key is pressed in the console.
    ASSERT_TRUE(console.readUntil("(press any key)", 10000)) << console.output;
    EXPECT_EQ(console.output, RESIZE + CLEAR + BANNER);
    EXPECT_EQ(findWindow(x.display, TITLE, 700), 0u) << "the window opened before the key";
    const size_t atKey = console.output.size();
    console.type("k");
    const Window window = findWindow(x.display, TITLE, 5000);
    ASSERT_NE(window, 0u);

    // The first frame erases the banner; with the mirror off nothing more is written.
    console.readQuiet(700);
    EXPECT_EQ(console.output.substr(atKey), CLEAR);

    // c: the ball picture, 24 rows of 48 cells.
    moveWindow(x.display, window, 20, 20);
    sendKey(x.display, window, "c");
    ASSERT_TRUE(console.readUntil(FRAME_END, 5000, atKey));
    console.readFor(300);
    std::string frame = lastFrame(console.output);
    std::vector<std::string> frameRows = rows(frame);
    ASSERT_EQ(frameRows.size(), 24u) << frame;
    int glyphs = 0;
    for (const std::string &row : frameRows) {
        // Each block character is three bytes of UTF-8 and one cell.
        const size_t blocks = count(row, "\u2588") + count(row, "\u2591") + count(row, "\u2593") +
                              count(row, "\u2584") + count(row, "\u2580");
        EXPECT_EQ(row.size() - 2 * blocks, 48u) << row;
        glyphs += static_cast<int>(blocks);
    }
    EXPECT_EQ(glyphs, 43) << "the ball picture's block characters\n" << frame;

    // b: the dot picture, one full block and nothing else.
    sendKey(x.display, window, "b");
    console.readFor(300);
    frame = lastFrame(console.output);
    EXPECT_EQ(count(frame, "\u2588"), 1u) << frame;
    EXPECT_EQ(frame.size(), 24u * 50 + 2) << "one three-byte block among blanks";

    // c again: one clear after the last frame, then silence.
    sendKey(x.display, window, "c");
    console.readQuiet(500);
    const size_t end = console.output.rfind(FRAME_END);
    EXPECT_EQ(console.output.substr(end + FRAME_END.size()), CLEAR);

    sendKey(x.display, window, "Escape");
    int status = 0;
    ASSERT_TRUE(console.waitExit(5000, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// In a terminal with the usual settings (line editing, echo), the key wait changes them and
// must put them back: after the key, and when a signal ends the program during the wait.
TEST_F(TwinballProgram, TerminalSettingsComeBack) {
    XConnection x;
    {
        TerminalChild console({TWINBALL_PATH}, 80, 25, false);
        ASSERT_TRUE(console.readUntil("(press any key)", 10000));
        console.type("k");
        const Window window = findWindow(x.display, TITLE, 5000);
        ASSERT_NE(window, 0u);
        EXPECT_TRUE(sameSettings(console.settings(), console.initialSettings));
        sendKey(x.display, window, "Escape");
        int status = 0;
        ASSERT_TRUE(console.waitExit(5000, status));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_TRUE(sameSettings(console.settings(), console.initialSettings));
    }
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        TerminalChild console({TWINBALL_PATH}, 80, 25, false);
        ASSERT_TRUE(console.readUntil("(press any key)", 10000));
        // The banner comes first, then the switch to non-canonical mode for the key.
        bool waiting = false;
        for (int i = 0; i < 100 && !waiting; i++) {
            waiting = !sameSettings(console.settings(), console.initialSettings);
            usleep(20 * 1000);
        }
        EXPECT_TRUE(waiting) << "waiting for the key in non-canonical mode";
        kill(console.pid, signalNumber);
        int status = 0;
        ASSERT_TRUE(console.waitExit(5000, status)) << "signal " << signalNumber;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber)
            << "ended by the signal " << signalNumber << ", status " << status;
        EXPECT_TRUE(sameSettings(console.settings(), console.initialSettings))
            << "signal " << signalNumber;
    }
}

} // namespace
