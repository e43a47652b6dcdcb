// The console's writes when a signal interrupts them. The console installs its own handlers
// with SA_RESTART, but a library may install one without it (a GUI toolkit's, a GL driver's,
// a profiler's timer), and then a write that is blocked, because the terminal or the pipe
// takes bytes slowly, fails with EINTR before it has written anything. The write must be
// made again: every byte of the screen arrives, in order, nothing twice.
//
// Each case runs the console in a child process whose standard output is the slow end: a pipe
// of one page, or a pseudo-terminal. The child fills it first, so that the console's first
// write blocks at once, then lets a timer raise SIGUSR1 every millisecond, with a handler
// installed without SA_RESTART, and shows a screen; the test reads slowly meanwhile.
#include <gtest/gtest.h>

#include "console.h"
// The test helpers' terminal.h, not the console's own of the same name.
#include "support/terminal.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

volatile sig_atomic_t interruptions = 0;

void onTick(int /*signalNumber*/) {
    interruptions = interruptions + 1;
}

// 40 lines of 48 characters: a large screen, the most the console keeps.
std::string screenText() {
    std::string text;
    for (int row = 0; row < 40; row++) {
        std::string line = "line " + std::to_string(row) + ":";
        while (line.size() < 48) {
            line += static_cast<char>('a' + (line.size() + static_cast<size_t>(row)) % 26);
        }
        text += line + (row < 39 ? "\r\n" : "");
    }
    return text;
}

// Written by the child straight to its output after the console's write: the end of the test.
const std::string MARK = "\x01-written-\x01";

struct Report {
    long filled;        // bytes written to fill the output before the screen
    long interruptions; // handler runs while the screen was written
};

// The child: standard output `out` filled, the timer on, the screen shown, the report sent.
[[noreturn]] void writeScreen(int out, int report) {
    dup2(out, STDOUT_FILENO);
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, STDIN_FILENO);
    Report sent{0, 0};
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
    // Filled until it takes nothing for 50 ms: a pseudo-terminal moves its bytes on to the
    // reader's side a while after they were written, and makes room again meanwhile.
    const std::string filler(256, 'f');
    for (long before = -1; before != sent.filled;) {
        before = sent.filled;
        for (size_t size : {filler.size(), size_t{1}}) {
            for (ssize_t n; (n = write(STDOUT_FILENO, filler.data(), size)) > 0;) {
                sent.filled += n;
            }
        }
        usleep(50000);
    }
    fcntl(STDOUT_FILENO, F_SETFL, flags);

    struct sigaction action {};
    action.sa_handler = onTick;
    action.sa_flags = 0; // no SA_RESTART
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, nullptr);
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGUSR1;
    timer_t timer{};
    timer_create(CLOCK_MONOTONIC, &event, &timer);
    itimerspec every{{0, 1000000}, {0, 1000000}};
    timer_settime(timer, 0, &every, nullptr);

    const std::string text = screenText();
    consoleShowScreen(text.data(), text.size());

    const itimerspec off{};
    timer_settime(timer, 0, &off, nullptr);
    sent.interruptions = interruptions;
    for (size_t at = 0; at < MARK.size();) {
        const ssize_t n = write(STDOUT_FILENO, MARK.data() + at, MARK.size() - at);
        at += n > 0 ? static_cast<size_t>(n) : 0;
    }
    (void)!write(report, &sent, sizeof sent);
    _exit(0);
}

struct Received {
    std::string bytes; // everything read, the filler first
    Report report{-1, -1};
    bool marked = false;
};

// Starts the child on `out` and reads `in` slowly (256 bytes a millisecond, after 300 ms of
// nothing) until the child's mark, for at most 20 s.
Received runChild(int in, int out) {
    int reportPipe[2];
    EXPECT_EQ(pipe(reportPipe), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(in);
        close(reportPipe[0]);
        writeScreen(out, reportPipe[1]);
    }
    close(out);
    close(reportPipe[1]);
    Received received;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!received.marked && std::chrono::steady_clock::now() < end) {
        pollfd ready{in, POLLIN, 0};
        if (poll(&ready, 1, 100) > 0) {
            char buffer[256];
            const ssize_t n = read(in, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            received.bytes.append(buffer, static_cast<size_t>(n));
            received.marked = received.bytes.find(MARK) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    if (!received.marked) {
        kill(child, SIGKILL);
    }
    Report report{-1, -1};
    EXPECT_EQ(read(reportPipe[0], &report, sizeof report), static_cast<ssize_t>(sizeof report));
    received.report = report;
    close(reportPipe[0]);
    close(in);
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's status " << status;
    return received;
}

// What the console wrote: the bytes between the filler and the mark.
std::string consoleOutput(const Received &received) {
    EXPECT_TRUE(received.marked) << "the child's mark never came";
    EXPECT_GT(received.report.interruptions, 0) << "no signal came while the screen was written";
    const size_t filled = static_cast<size_t>(received.report.filled);
    const size_t mark = received.bytes.find(MARK);
    EXPECT_EQ(received.bytes.substr(0, filled), std::string(filled, 'f'));
    return mark == std::string::npos || mark < filled
               ? std::string()
               : received.bytes.substr(filled, mark - filled);
}

// Standard output a pipe: the text itself, written in pieces.
TEST(ConsoleWrite, InterruptedIntoASlowPipe) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_GT(fcntl(ends[1], F_SETPIPE_SZ, 4096), 0);
    const Received received = runChild(ends[0], ends[1]);
    const std::string output = consoleOutput(received);
    EXPECT_TRUE(output == screenText()) << "the console wrote " << output.size()
                                        << " bytes of the screen's " << screenText().size();
}

// Standard output a terminal: the alternate screen, then the screen in one write.
TEST(ConsoleWrite, InterruptedIntoASlowTerminal) {
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 50;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    const Received received = runChild(master, slave);
    const std::string output = consoleOutput(received);
    EXPECT_TRUE(output.rfind(ENTER_SCREEN, 0) == 0) << "the alternate screen not entered first";
    const std::vector<std::string> screens = screenTexts(output);
    ASSERT_EQ(screens.size(), 1u) << "screens written whole; " << output.size() << " bytes in all";
    EXPECT_TRUE(screens[0] == screenText())
        << "the screen shows " << screens[0].size() << " bytes of its " << screenText().size();
    EXPECT_EQ(output.substr(output.size() - SCREEN_END.size()), SCREEN_END);
}

} // namespace
