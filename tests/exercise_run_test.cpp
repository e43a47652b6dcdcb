// The checker's runWithTimeLimit on real child programs (/bin/sh with an argument vector): how a
// run ends is told by its outcome, its output is capped and counted, and nothing it started
// outlives it, even when the process that runs it is killed.
#include <gtest/gtest.h>

#include "../exercises/checker.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

std::string folder() {
    static std::string path;
    if (path.empty()) {
        char name[] = "/tmp/exercise-run-XXXXXX";
        path = mkdtemp(name);
    }
    return path;
}

std::string readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

long long sizeOf(const std::string &path) {
    struct stat s {};
    return stat(path.c_str(), &s) == 0 ? static_cast<long long>(s.st_size) : -1;
}

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A process is gone once it is no more, or a zombie its new parent has still to reap.
bool gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    return text.empty() || (close != std::string::npos && text.compare(close, 3, ") Z") == 0);
}

bool goneWithin(pid_t pid, double seconds) {
    const double end = now() + seconds;
    while (!gone(pid)) {
        if (now() > end) {
            return false;
        }
        usleep(20000);
    }
    return true;
}

RunResult run(const std::string &script, double seconds) {
    return runWithTimeLimit({"/bin/sh", "-c", script}, folder() + "/out", folder() + "/err",
                            seconds);
}

struct Case {
    const char *name;
    const char *script;
    double seconds; // the processor limit given
    RunResult::Outcome outcome;
    int status;               // the exit status or the signal
    double shortest, longest; // the clock seconds the run may take
    const char *words;        // in the outcome's words; "" for none
};

// The limits are the ones the checker is built with, so a limit ten times too long shows.
const Case CASES[] = {
    {"exits", "exit 3", 10, RunResult::Exited, 3, 0, 2, ""},
    {"computes", "while :; do :; done", 1, RunResult::TimedOut, 0, 0.9, 2.5, ""},
    // A loop in a process it started, which itself only waits for it: the processes' sum.
    {"computes in a grandchild", "sh -c 'while :; do :; done'; exit 0", 1, RunResult::TimedOut, 0,
     0.9, 2.5, ""},
    {"sleeps", "exec sleep 100", 10, RunResult::Waited, 0, 2.5, 6, ""},
    {"reads a pipe that stays empty", "sleep 100 | read line", 10, RunResult::Waited, 0, 2.5, 6,
     ""},
    // Neither computing to the limit nor waiting long enough to be sure: ended by the clock.
    {"polls with short sleeps", "while :; do sleep 0.05; done", 1, RunResult::Waited, 0, 2.9, 4.5,
     ""},
    {"stopped", "kill -STOP $$", 10, RunResult::Waited, SIGSTOP, 0, 1.5, "SIGSTOP"},
    {"stopped for reading the terminal", "kill -TTIN $$", 10, RunResult::Waited, SIGTTIN, 0, 1.5,
     "read the terminal"},
    {"crashes", "kill -SEGV $$", 10, RunResult::Crashed, SIGSEGV, 0, 2, "segmentation fault"},
    {"aborts", "kill -ABRT $$", 10, RunResult::Crashed, SIGABRT, 0, 2, "abort"},
};

class Outcomes : public testing::TestWithParam<Case> {};

TEST_P(Outcomes, ToldAsTheyHappened) {
    const Case &c = GetParam();
    const double start = now();
    const RunResult result = run(c.script, c.seconds);
    const double took = now() - start;
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.status, c.status);
    EXPECT_GE(took, c.shortest);
    EXPECT_LE(took, c.longest);
    EXPECT_NE(result.signal.find(c.words), std::string::npos) << result.signal;
    if (c.outcome == RunResult::TimedOut) {
        EXPECT_GE(result.processor, c.seconds);
        EXPECT_LE(result.processor, 1.5 * c.seconds); // ended at its limit, not long after
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, Outcomes, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case> &info) {
                             std::string name = info.param.name;
                             for (char &c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
                             }
                             return name;
                         });

TEST(Output, StandardOutputCappedAndCounted) {
    const RunResult result = run("head -c 5000000 /dev/zero; echo done >&2", 10);
    EXPECT_EQ(result.outcome, RunResult::Exited);
    EXPECT_EQ(result.outputBytes, 5000000U);
    EXPECT_EQ(sizeOf(folder() + "/out"), static_cast<long long>(STREAM_KEPT));
    EXPECT_EQ(readAll(folder() + "/err"), "done\n");
}

// Standard error keeps its start and its last lines, where a crash's message is.
TEST(Output, StandardErrorKeepsItsStartAndItsEnd) {
    const RunResult result =
        run("echo first >&2; yes 'a line of text' | head -n 300000 >&2; echo last words >&2", 10);
    const std::string kept = readAll(folder() + "/err");
    EXPECT_EQ(result.errorBytes, 6U + 300000U * 15U + 11U);
    EXPECT_LE(kept.size(), STREAM_KEPT);
    EXPECT_GE(kept.size(), STREAM_KEPT - (100U << 10));
    EXPECT_EQ(kept.compare(0, 6, "first\n"), 0);
    EXPECT_NE(kept.find("bytes left out"), std::string::npos);
    EXPECT_EQ(kept.compare(kept.size() - 26, 26, "a line of text\nlast words\n"), 0);
}

// A process it started and left behind goes with it, whether it ended or was ended.
TEST(Processes, NoneOutlivesTheRun) {
    for (const char *script :
         {"sleep 100 & echo $! > \"$0\"", "sh -c 'echo $$ > \"$0\"; while :; do :; done' \"$0\""}) {
        const std::string pidFile = folder() + "/pid";
        std::remove(pidFile.c_str());
        const double start = now();
        runWithTimeLimit({"/bin/sh", "-c", script, pidFile}, folder() + "/out", folder() + "/err",
                         1);
        EXPECT_LT(now() - start, 3) << script;
        const pid_t left = std::atoi(readAll(pidFile).c_str());
        ASSERT_GT(left, 0) << script;
        EXPECT_TRUE(goneWithin(left, 1)) << script;
    }
}

// Nothing the check holds is inherited: not its lock, which a program left running would hold
// for every later check, nor a descriptor the check was itself given (a script's lock).
TEST(Processes, NoDescriptorIsInherited) {
    const std::string lockDir = folder() + "/locked";
    mkdir(lockDir.c_str(), 0755);
    const pid_t checker = fork();
    if (checker == 0) {
        bool locked = lockFolder(lockDir);
        // The lock closed on exec, whatever else the check runs.
        for (int fd = 3; fd < 64; fd++) {
            char target[4096] = {};
            const std::string link = "/proc/self/fd/" + std::to_string(fd);
            if (readlink(link.c_str(), target, sizeof target - 1) > 0 &&
                std::string(target) == lockDir + "/lock") {
                locked = locked && (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0;
            }
        }
        const int given = open((lockDir + "/given").c_str(), O_WRONLY | O_CREAT, 0644);
        const RunResult result = run("for fd in /proc/$$/fd/*; do case $(readlink $fd) in " +
                                         lockDir + "/*) exit 1 ;; esac; done",
                                     10);
        _exit(locked && given >= 0 && result.outcome == RunResult::Exited && result.status == 0
                  ? 0
                  : 1);
    }
    int status = 0;
    waitpid(checker, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Ctrl+C, the terminal closed, SIGTERM or SIGQUIT in the check end the run at once, the
// program with it.
TEST(Processes, AnInterruptionEndsTheRun) {
    const std::pair<const char *, int> signals[] = {
        {"INT", SIGINT}, {"HUP", SIGHUP}, {"TERM", SIGTERM}, {"QUIT", SIGQUIT}};
    for (const auto &signal : signals) {
        const pid_t checker = fork();
        if (checker == 0) {
            const RunResult result =
                run(std::string("kill -") + signal.first + " $PPID; exec sleep 100", 10);
            const bool named = result.signal.compare(0, 3 + std::strlen(signal.first),
                                                     std::string("SIG") + signal.first) == 0;
            _exit(result.outcome == RunResult::Interrupted && result.clock < 2 && named
                      ? result.status
                      : 0);
        }
        int status = 0;
        waitpid(checker, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << signal.first;
        EXPECT_EQ(WEXITSTATUS(status), signal.second) << signal.first;
    }
}

// A signal the check was started with ignored (nohup) stays ignored.
TEST(Processes, AnIgnoredSignalStaysIgnored) {
    const pid_t checker = fork();
    if (checker == 0) {
        std::signal(SIGHUP, SIG_IGN);
        const RunResult result = run("kill -HUP $PPID; sleep 0.3; exit 5", 10);
        _exit(result.outcome == RunResult::Exited ? result.status : 0);
    }
    int status = 0;
    waitpid(checker, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 5);
}

#ifdef __linux__
// Killed with SIGKILL, the check can do nothing: the program is ended by the system for it.
TEST(Processes, ACheckKilledLeavesNoOrphan) {
    const std::string pidFile = folder() + "/orphan";
    std::remove(pidFile.c_str());
    const pid_t checker = fork();
    if (checker == 0) {
        runWithTimeLimit({"/bin/sh", "-c", "echo $$ > \"$0\"; exec sleep 100", pidFile},
                         folder() + "/out2", folder() + "/err2", 10);
        _exit(0);
    }
    const double end = now() + 5;
    while (readAll(pidFile).empty() && now() < end) {
        usleep(20000);
    }
    const pid_t program = std::atoi(readAll(pidFile).c_str());
    ASSERT_GT(program, 0);
    kill(checker, SIGKILL);
    waitpid(checker, nullptr, 0);
    EXPECT_TRUE(goneWithin(program, 2));
}
#endif

} // namespace

// A main of its own: the checker's library has one too, which the test must not take.
int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    std::filesystem::remove_all(folder());
    return status;
}
