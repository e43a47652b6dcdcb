// The real checkerball executable, with a pseudo-terminal as its console and keys sent to its
// window: its title, its picture, its silence, its CPU use while the window is unmapped, and
// how it ends.
#include <gtest/gtest.h>

#include "checkerball.h"
#include "image.h"
#include "terminal.h"
#include "xwindow.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>

namespace {

const char *const TITLE = WINDOW_TITLE;

// User plus system CPU time of a process, in clock ticks.
long cpuTicks(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses and may hold blanks:
    // state is field 3, utime and stime fields 14 and 15.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int number = 3; number <= 15 && fields >> field; number++) {
        if (number == 14) {
            utime = std::stol(field);
        } else if (number == 15) {
            stime = std::stol(field);
        }
    }
    return utime + stime;
}

long ticksOverOneSecond(pid_t pid) {
    const long before = cpuTicks(pid);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return cpuTicks(pid) - before;
}

// Still running after a short wait.
bool running(TerminalChild &program) {
    int status = 0;
    return !program.waitExit(300, status);
}

struct Started {
    XConnection x;
    TerminalChild program{{CHECKERBALL_PATH}};
    Window window = 0;

    Started() {
        window = findWindow(x.display, TITLE, 10000);
        if (window != 0) {
            moveWindow(x.display, window, 20, 20);
        }
    }
};

TEST(CheckerballProgram, TitledWindowAtGlutsDefaultSizeWithGridAndBall) {
    Started s;
    ASSERT_NE(s.window, 0u) << "no window titled \"" << TITLE << "\"";
    const Size size = windowSize(s.x.display, s.window);
    EXPECT_EQ(size.width, 300);
    EXPECT_EQ(size.height, 300);
    // The ball moves on while the picture is taken: the grid and the ball are probed only by
    // their amounts, which the ball's place cannot change much. The first picture after the
    // move may come late on a busy machine: taken once it shows the grid.
    const Image image = grabWhen(s.x.display, s.window, [](const Image &i) {
        return countPixels(i, {0, 255, 255}) > 3000 && countPixels(i, {255, 0, 0}) > 1000;
    });
    EXPECT_GT(countPixels(image, {0, 255, 255}), 3000) << "cyan of the grid";
    EXPECT_GT(countPixels(image, {255, 0, 0}), 1000) << "red of the ball";
    EXPECT_GT(countPixels(image, {255, 255, 255}), 1000) << "white of the ball";
    s.program.readQuiet(300);
    EXPECT_EQ(s.program.output, "") << "the program printed something";
}

TEST(CheckerballProgram, NoCpuWhileUnmappedAndMovingAgainWhenMapped) {
    Started s;
    ASSERT_NE(s.window, 0u) << "no window titled \"" << TITLE << "\"";
    const long shown = ticksOverOneSecond(s.program.pid);
    EXPECT_GE(shown, 8) << "the animation runs while the window is mapped";

    setMapped(s.x.display, s.window, false);
    const long hidden = ticksOverOneSecond(s.program.pid);
    EXPECT_LE(hidden, 3) << "CPU ticks in one second with the window unmapped";

    setMapped(s.x.display, s.window, true);
    const long again = ticksOverOneSecond(s.program.pid);
    EXPECT_GE(again, 8) << "the animation runs again after mapping";
    EXPECT_TRUE(running(s.program));
}

TEST(CheckerballProgram, OtherKeysLeaveItRunningEscapeEndsWithStatusZero) {
    Started s;
    ASSERT_NE(s.window, 0u) << "no window titled \"" << TITLE << "\"";
    for (const char *key : {"a", "q", "Q", "space", "Return", "x", "1", "BackSpace", "Delete"}) {
        sendKey(s.x.display, s.window, key);
        EXPECT_TRUE(running(s.program)) << "ended after " << key;
    }
    sendKey(s.x.display, s.window, "Escape");
    int status = 0;
    ASSERT_TRUE(s.program.waitExit(5000, status)) << "still running after ESC";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(s.program.output, "") << "the program printed something";
}

} // namespace
