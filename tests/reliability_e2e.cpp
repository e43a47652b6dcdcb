// The real wirebox and twinball executables and their consoles: ended by a signal while they
// run in a pseudo-terminal, the terminal keeps its settings; started with standard input and
// output that are no terminal, they run, write no control sequences and end on ESC.
#include <gtest/gtest.h>

#include "clock.h"
#include "terminal.h"
#include "xwindow.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <sys/resource.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

struct Program {
    const char *path;
    const char *title;
    bool waitsForAKey;                // in the console, before its window opens
    std::vector<std::string> keys;    // sent to the window while it runs: the console busy
    std::vector<std::string> printed; // what the run prints, where the output is a file
    const char *kept;                 // the end of what it leaves on the shell's screen
};

const Program PROGRAMS[] = {
    // Its last panel, once more.
    {WIREBOX_PATH,
     "Vantu goes OpenGL",
     false,
     {"x", "p", "E"},
     {"angle[X]=  -5.00"},
     "angle[Z]=   0.00\r\n"},
    // The mirror on, writing every frame; its frames hold block characters.
    {TWINBALL_PATH,
     "conHopsel [toggle (r)ed,(c)onsole,(b)all]",
     true,
     {"c", "b", "r"},
     {"\n\n\rconsole Hopsel \n\r[toggle (r)ed, (c)onsole, (b)all]", "\u2588"},
     ""},
};

class Reliability : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("LC_ALL", "C.UTF-8", 1);
        // A crash signal takes its default action, as in a build without the sanitizers,
        // and leaves no core file behind.
        setenv("ASAN_OPTIONS", "detect_leaks=0:handle_segv=0", 1);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
    }
};

// The signals sent while a program runs. Each ends the program by that signal, unless the
// program was started with it ignored (nohup, trap '' HUP): then it stays ignored, the program
// runs on and the terminal stays the program's, until SIGTERM ends it.
struct SignalCase {
    int signalNumber;
    bool ignoredAtStart;
};
const SignalCase SIGNAL_CASES[] = {
    {SIGINT, false},  {SIGTERM, false}, {SIGHUP, false}, {SIGQUIT, false}, {SIGPIPE, false},
    {SIGSEGV, false}, {SIGABRT, false}, {SIGHUP, true},  {SIGINT, true},
};

// Started in a terminal with the usual settings, the program runs and its window answers;
// then a signal ends it or a crash signal arrives, by that signal, and the terminal is as it was,
// with what the program keeps below the shell's lines.
TEST_F(Reliability, SignalsWhileRunningLeaveTheTerminalAsItWas) {
    XConnection x;
    for (const Program &program : PROGRAMS) {
        for (const SignalCase &signalCase : SIGNAL_CASES) {
            const std::string what = std::string(program.path) + ", signal " +
                                     std::to_string(signalCase.signalNumber) +
                                     (signalCase.ignoredAtStart ? ", ignored at start" : "");
            const std::vector<std::string> argv =
                signalCase.ignoredAtStart
                    ? std::vector<std::string>{"/bin/sh", "-c", "trap '' HUP INT; exec \"$0\"",
                                               program.path}
                    : std::vector<std::string>{program.path};
            TerminalChild console(argv, 80, 25, false);
            if (program.waitsForAKey) {
                ASSERT_TRUE(console.readUntil("(press any key)", 10000)) << what;
                console.type("k");
            }
            const Window window = findWindow(x.display, program.title, 10000);
            ASSERT_NE(window, 0u) << what;
            for (const std::string &key : program.keys) {
                sendKey(x.display, window, key);
            }
            console.readFor(300);
            const size_t atSignal = console.output.size();
            kill(console.pid, signalCase.signalNumber);
            int endingSignal = signalCase.signalNumber;
            if (signalCase.ignoredAtStart) {
                console.readFor(300);
                int status = 0;
                ASSERT_FALSE(console.waitExit(0, status)) << what << ": status " << status;
                EXPECT_EQ(console.output.find(LEAVE_SCREEN, atSignal), std::string::npos)
                    << what << ": the terminal given back";
                EXPECT_FALSE(sameSettings(console.settings(), console.initialSettings))
                    << what << ": the program's settings taken back";
                endingSignal = SIGTERM;
                kill(console.pid, endingSignal);
            }
            int status = 0;
            ASSERT_TRUE(console.waitExit(5000, status)) << what;
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == endingSignal)
                << what << ": status " << status;
            EXPECT_TRUE(sameSettings(console.settings(), console.initialSettings)) << what;
            console.readQuiet(100);
            // After the shell's screen is back: nothing, or the last panel and a line break.
            const size_t left = console.output.rfind(LEAVE_SCREEN);
            ASSERT_NE(left, std::string::npos) << what;
            const std::string after = console.output.substr(left + LEAVE_SCREEN.size());
            if (program.kept[0] == '\0') {
                EXPECT_EQ(after, "") << what;
            } else {
                EXPECT_EQ(after.rfind("\n\r Press", 0), 0u) << what << "\n" << after;
                EXPECT_GE(after.size(), std::strlen(program.kept));
                EXPECT_EQ(
                    after.substr(after.size() - std::min(after.size(), std::strlen(program.kept))),
                    program.kept)
                    << what;
            }
        }
    }
}

// A program with standard input from /dev/null and standard output to a file; standard error
// stays the test's, where a sanitizer would report.
struct RedirectedChild {
    explicit RedirectedChild(const char *path) {
        char name[] = "/tmp/reliability-stdout-XXXXXX";
        const int fd = mkstemp(name);
        close(fd);
        outputPath = name;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, name, O_WRONLY | O_TRUNC, 0);
        char *argv[] = {const_cast<char *>(path), nullptr};
        if (posix_spawn(&pid, path, &actions, nullptr, argv, environ) != 0) {
            pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~RedirectedChild() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        unlink(outputPath.c_str());
    }
    RedirectedChild(const RedirectedChild &) = delete;
    RedirectedChild &operator=(const RedirectedChild &) = delete;

    bool waitExit(int timeoutMs, int &status) {
        const bool ended =
            waitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeoutMs);
        if (ended) {
            pid = -1;
        }
        return ended;
    }

    std::string output() const {
        std::ifstream file(outputPath, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    pid_t pid = -1;
    std::string outputPath;
};

TEST_F(Reliability, StandardStreamsThatAreNoTerminal) {
    XConnection x;
    for (const Program &program : PROGRAMS) {
        RedirectedChild child(program.path);
        ASSERT_GT(child.pid, 0) << program.path;
        // twinball's key wait reads the end of /dev/null and goes on to its window.
        const Window window = findWindow(x.display, program.title, 10000);
        ASSERT_NE(window, 0u) << program.path;
        for (const std::string &key : program.keys) {
            sendKey(x.display, window, key);
        }
        // The keys' effects written before ESC ends it.
        waitUntil(
            [&] {
                const std::string output = child.output();
                for (const std::string &text : program.printed) {
                    if (output.find(text) == std::string::npos) {
                        return false;
                    }
                }
                return true;
            },
            5000);
        sendKey(x.display, window, "Escape");
        int status = 0;
        ASSERT_TRUE(child.waitExit(5000, status)) << program.path << " still runs after ESC";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << program.path << ": status " << status;
        const std::string output = child.output();
        for (const std::string &text : program.printed) {
            EXPECT_NE(output.find(text), std::string::npos) << program.path << "\n" << output;
        }
        EXPECT_EQ(output.find('\x1b'), std::string::npos)
            << program.path << " wrote a control sequence\n"
            << output;
    }
}

} // namespace
