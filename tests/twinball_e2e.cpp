// The real twinball executable with a pseudo-terminal as its console: the banner and the key
// wait before the window, the mirror frames, the keys, and the terminal left as it was.
#include <gtest/gtest.h>

#include "clock.h"
#include "terminal.h"
#include "xwindow.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char *const TITLE = "conHopsel [toggle (r)ed,(c)onsole,(b)all]";
const std::string RESIZE = "\x1b[8;25;49t";
using Texts = std::vector<std::string>;

std::string fileText(const std::string &path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string banner() {
    return fileText(TWINBALL_BANNER_PATH);
}

// The text of the last whole frame in the output.
std::string lastFrame(const std::string &output) {
    const Texts texts = screenTexts(output);
    return texts.empty() ? "" : texts.back();
}

// The rows of a frame, each as its text without the line break.
std::vector<std::string> rows(const std::string &frame) {
    std::vector<std::string> result;
    for (size_t at = 0, next; (next = frame.find("\n\r", at)) != std::string::npos; at = next + 2) {
        result.push_back(frame.substr(at, next - at));
    }
    return result;
}

class TwinballProgram : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("LC_ALL", "C.UTF-8", 1);
        // A crash signal takes its default action, as in a build without the sanitizers,
        // and leaves no core file behind.
        setenv("ASAN_OPTIONS", "detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0", 1);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
    }
};

TEST_F(TwinballProgram, BannerKeyWaitMirrorAndEnd) {
    XConnection x;
    TerminalChild console({TWINBALL_PATH});

    // On the alternate screen: sized, cleared, the banner, and no window until a key is
    // pressed in the console.
    ASSERT_TRUE(console.readUntil("(press any key)", 10000)) << console.output;
    ASSERT_TRUE(console.readUntil(SCREEN_END, 1000, console.output.rfind("(press any key)")));
    EXPECT_EQ(console.output.rfind(ENTER_SCREEN + RESIZE + SCREEN_BEGIN, 0), 0u) << console.output;
    EXPECT_EQ(screenTexts(console.output), (Texts{"", banner()}));
    EXPECT_EQ(findWindow(x.display, TITLE, 700), 0u) << "the window opened before the key";
    const size_t atKey = console.output.size();
    console.type("k");
    const Window window = findWindow(x.display, TITLE, 5000);
    ASSERT_NE(window, 0u);

    // The first frame erases the banner (on a busy machine well after the window is there);
    // with the mirror off nothing more is written.
    ASSERT_TRUE(console.readUntil(SCREEN_END, 10000, atKey));
    console.readQuiet(700);
    const std::string afterKey = console.output.substr(atKey);
    EXPECT_EQ(screenTexts(afterKey), Texts{""});
    EXPECT_EQ(afterKey.rfind(SCREEN_BEGIN, 0), 0u);
    EXPECT_EQ(afterKey.find(SCREEN_END), afterKey.size() - SCREEN_END.size());

    // c: the ball picture, 24 rows of 48 cells.
    moveWindow(x.display, window, 20, 20);
    sendKey(x.display, window, "c");
    ASSERT_TRUE(console.readUntil(SCREEN_END, 5000, atKey + afterKey.size()));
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
    // The terminal here never answers the question after a frame: the frames still come, at
    // most 30 a second.
    const size_t frames = count(console.output, SCREEN_END);
    console.readFor(1000);
    EXPECT_LE(count(console.output, SCREEN_END) - frames, 32u);

    // c again: one clear after the last frame, then silence.
    sendKey(x.display, window, "c");
    console.readQuiet(500);
    const size_t end = console.output.rfind(SCREEN_BEGIN);
    EXPECT_EQ(screenTexts(console.output.substr(end)), Texts{""});
    EXPECT_EQ(console.output.find(SCREEN_END, end), console.output.size() - SCREEN_END.size());

    // ESC: back to the shell's screen. The terminal kept its size, so none is asked back.
    const size_t atEscape = console.output.size();
    sendKey(x.display, window, "Escape");
    int status = 0;
    ASSERT_TRUE(console.waitExit(5000, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(console.output.substr(atEscape), LEAVE_SCREEN);
}

// A terminal that answers: a frame is written only once the terminal has taken the one
// before, however fast the window's motion runs, and a resize it honoured is undone.
TEST_F(TwinballProgram, FramesWaitForTheTerminal) {
    XConnection x;
    TerminalChild console({TWINBALL_PATH});
    ASSERT_TRUE(console.readUntil(RESIZE, 10000)) << console.output;
    // As urxvt and VTE do, the terminal takes the size asked for.
    winsize asked{};
    asked.ws_col = 49;
    asked.ws_row = 25;
    ioctl(console.master, TIOCSWINSZ, &asked);
    ASSERT_TRUE(console.readUntil("(press any key)", 10000)) << console.output;
    console.type("k");
    const Window window = findWindow(x.display, TITLE, 5000);
    ASSERT_NE(window, 0u);
    sendKey(x.display, window, "c");

    // Answered at once, the frames come at most 30 a second.
    ASSERT_TRUE(console.readUntil(POSITION_QUESTION, 5000)) << console.output;
    console.answerQuestions();
    const size_t before = count(console.output, SCREEN_END);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end) {
        console.readFor(10);
        console.answerQuestions();
    }
    const size_t inASecond = count(console.output, SCREEN_END) - before;
    EXPECT_LE(inASecond, 32u);
    EXPECT_GE(inASecond, 15u);

    // Unanswered, no frame follows the last one, however long the motion runs.
    console.readFor(100);
    const size_t waiting = count(console.output, SCREEN_END);
    console.readFor(600);
    EXPECT_EQ(count(console.output, SCREEN_END), waiting) << "a frame queued behind the last";
    EXPECT_EQ(count(console.output, POSITION_QUESTION), console.answered + 1);
    // The answer lets the next frame come.
    console.answerQuestions();
    EXPECT_TRUE(console.readUntil(SCREEN_END, 200, console.output.size()));

    // The way out waits for that frame's answer at most about 300 ms, however much is typed
    // meanwhile; then the terminal is asked for its earlier size.
    const size_t atEscape = console.output.size();
    sendKey(x.display, window, "Escape");
    const auto escaped = std::chrono::steady_clock::now();
    int status = 0;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() - escaped < std::chrono::seconds(3)) {
        console.type("x");
        ended = console.waitExit(20, status);
    }
    ASSERT_TRUE(ended || console.waitExit(5000, status));
    const auto took = std::chrono::steady_clock::now() - escaped;
    EXPECT_LT(took, std::chrono::milliseconds(1500)) << "the way out waited while keys came";
    const std::string leaving = console.output.substr(atEscape);
    EXPECT_NE(leaving.find(LEAVE_SCREEN + "\x1b[8;25;80t"), std::string::npos) << leaving;
}

// On a terminal of 24 lines the 24 rows fit only without the last line break, which would
// scroll the whole picture up by a line.
TEST_F(TwinballProgram, NoScrollingOnA24LineTerminal) {
    XConnection x;
    TerminalChild console({TWINBALL_PATH}, 80, 24);
    ASSERT_TRUE(console.readUntil("(press any key)", 10000)) << console.output;
    console.type("k");
    const Window window = findWindow(x.display, TITLE, 5000);
    ASSERT_NE(window, 0u);
    sendKey(x.display, window, "c");
    ASSERT_TRUE(console.readUntil(SCREEN_END, 5000, console.output.size()));
    console.readFor(300);
    const std::string frame = lastFrame(console.output);
    EXPECT_EQ(count(frame, "\n"), 23u) << frame;
    EXPECT_EQ(rows(frame + "\n\r").size(), 24u) << frame;
}

// The rows of a frame that hold a block character, the first and the last; -1 for none.
std::pair<int, int> pictureRows(const std::string &frame) {
    const std::vector<std::string> frameRows = rows(frame);
    std::pair<int, int> inked{-1, -1};
    for (int r = 0; r < static_cast<int>(frameRows.size()); r++) {
        // Every block character is three bytes of UTF-8, the first of them 0xE2.
        if (frameRows[r].find('\xe2') != std::string::npos) {
            inked.first = inked.first < 0 ? r : inked.first;
            inked.second = r;
        }
    }
    return inked;
}

// How many frames show the picture wholly below the one in the frame before.
int picturesWhollyBelow(const std::string &output) {
    int below = 0;
    std::pair<int, int> last{-1, -1};
    for (const std::string &frame : screenTexts(output)) {
        const std::pair<int, int> now = pictureRows(frame);
        below += last.second >= 0 && now.first > last.second ? 1 : 0;
        last = now.first >= 0 ? now : last;
    }
    return below;
}

// A terminal that paints as it reads shows every state that the bytes of a frame pass it
// through: xterm paints a frame row by row, and on a busy machine a row may stay on the screen
// for many milliseconds before the next. Replayed byte by byte, not one of those states is an
// empty screen, also where the picture lies wholly below the one before, whose rows the blank
// rows above the new picture erase.
TEST_F(TwinballProgram, NoStateOfTheTerminalBlankBetweenFrames) {
    XConnection x;
    TerminalChild console({TWINBALL_PATH});
    ASSERT_TRUE(console.readUntil("(press any key)", 10000)) << console.output;
    console.type("k");
    const Window window = findWindow(x.display, TITLE, 5000);
    ASSERT_NE(window, 0u);
    const size_t atMirror = console.output.size();
    sendKey(x.display, window, "c");
    ASSERT_TRUE(console.readUntil("\u2588", 5000, atMirror)) << console.output.substr(atMirror);
    const size_t from = console.output.rfind(SCREEN_BEGIN, console.output.find("\u2588", atMirror));
    ASSERT_NE(from, std::string::npos);
    // Frames, answered at once, until a few of them have shown the picture below the last.
    const bool enough = waitUntil(
        [&] {
            console.readFor(50);
            console.answerQuestions();
            return picturesWhollyBelow(console.output.substr(from)) >= 3;
        },
        20000);
    ASSERT_TRUE(enough) << "pictures wholly below the last: "
                        << picturesWhollyBelow(console.output.substr(from));

    char name[] = "/tmp/twinball-e2e-output-XXXXXX";
    const int file = mkstemp(name);
    ASSERT_GE(file, 0);
    const std::string frames = console.output.substr(from);
    ASSERT_EQ(write(file, frames.data(), frames.size()), static_cast<ssize_t>(frames.size()));
    close(file);
    const std::string command =
        std::string("/usr/bin/python3 ") + TERMINAL_STATES_PATH + " " + name + " 80 25";
    FILE *replay = popen(command.c_str(), "r");
    ASSERT_NE(replay, nullptr);
    int states = -1;
    int blank = -1;
    const int read = std::fscanf(replay, "states %d blank %d", &states, &blank);
    pclose(replay);
    unlink(name);
    ASSERT_EQ(read, 2) << command;
    EXPECT_GT(states, 0);
    EXPECT_EQ(blank, 0) << "states with an empty screen, of " << states;
}

// In a terminal with the usual settings (line editing, echo): while the program owns the
// screen, keys are read one at a time without echo; afterwards the settings are as they were,
// after ESC and when a signal ends the program or crashes it, during the key wait or later.
TEST_F(TwinballProgram, TerminalSettingsComeBack) {
    XConnection x;
    {
        TerminalChild console({TWINBALL_PATH}, 80, 25, false);
        ASSERT_TRUE(console.readUntil("(press any key)", 10000));
        console.type("k");
        const Window window = findWindow(x.display, TITLE, 5000);
        ASSERT_NE(window, 0u);
        const termios running = console.settings();
        EXPECT_EQ(running.c_lflag & (ICANON | ECHO), 0u);
        EXPECT_EQ(running.c_lflag & ISIG, console.initialSettings.c_lflag & ISIG);
        sendKey(x.display, window, "Escape");
        int status = 0;
        ASSERT_TRUE(console.waitExit(5000, status));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_TRUE(sameSettings(console.settings(), console.initialSettings));
    }
    for (int signalNumber :
         {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        TerminalChild console({TWINBALL_PATH}, 80, 25, false);
        ASSERT_TRUE(console.readUntil("(press any key)", 10000));
        const bool waiting = waitUntil(
            [&] { return !sameSettings(console.settings(), console.initialSettings); }, 2000);
        EXPECT_TRUE(waiting) << "waiting for the key in non-canonical mode";
        kill(console.pid, signalNumber);
        int status = 0;
        ASSERT_TRUE(console.waitExit(5000, status)) << "signal " << signalNumber;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber)
            << "ended by the signal " << signalNumber << ", status " << status;
        EXPECT_TRUE(sameSettings(console.settings(), console.initialSettings))
            << "signal " << signalNumber;
        EXPECT_EQ(console.output.substr(console.output.size() - LEAVE_SCREEN.size()), LEAVE_SCREEN)
            << "signal " << signalNumber;
    }
}

// A signal that was ignored when the program started (nohup, trap '' HUP) stays ignored.
TEST_F(TwinballProgram, IgnoredSignalsStayIgnored) {
    TerminalChild console({"/bin/sh", "-c", std::string("trap '' HUP; exec ") + TWINBALL_PATH});
    ASSERT_TRUE(console.readUntil("(press any key)", 10000)) << console.output;
    kill(console.pid, SIGHUP);
    int status = 0;
    EXPECT_FALSE(console.waitExit(500, status)) << "ended by an ignored SIGHUP";
}

// The program's own stack for its crash handlers, not the sanitizer's, and no SIGSEGV handler
// of the sanitizer's.
const char *const OWN_CRASH_STACK =
    "ASAN_OPTIONS=detect_leaks=0:handle_segv=0:use_sigaltstack=0:verify_asan_link_order=0";

// twinball with a thread preloaded that blocks no signal, as a GUI toolkit's or a GL driver's
// may (support/otherthread.cpp), in a terminal with the usual settings, its mirror on. With
// `faultRecorder`, a SIGSEGV handler of the preload's is in place before the program's.
struct WithOtherThread {
    explicit WithOtherThread(bool faultRecorder = false, const char *asanOptions = OWN_CRASH_STACK)
        : folder(makeFolder()),
          console({"/usr/bin/env", std::string("LD_PRELOAD=") + OTHER_THREAD_PATH,
                   "OTHER_THREAD_FILE=" + folder + "/thread",
                   "OFF_THREAD_FILE=" + folder + "/off-thread",
                   "OVERFLOW_FILE=" + folder + "/overflow",
                   faultRecorder ? "FAULT_FILE=" + folder + "/fault" : "NO_FAULT_FILE=",
                   "END_THREAD_FILE=" + folder + "/end-thread", asanOptions, TWINBALL_PATH},
                  80, 25, false) {}
    ~WithOtherThread() {
        for (const char *name : {"/thread", "/off-thread", "/overflow", "/fault", "/end-thread"}) {
            unlink((folder + name).c_str());
        }
        rmdir(folder.c_str());
    }
    static std::string makeFolder() {
        char name[] = "/tmp/twinball-thread-XXXXXX";
        return mkdtemp(name);
    }
    bool exists(const char *name) const {
        struct stat info {};
        return stat((folder + name).c_str(), &info) == 0;
    }
    // The banner's key, then the window, and the mirror if asked for; the preloaded thread's
    // id, 0 where one of them did not come.
    pid_t start(XConnection &x, bool mirror) {
        if (!console.readUntil("(press any key)", 10000) ||
            !console.readUntil(SCREEN_END, 5000, console.output.rfind("(press any key)"))) {
            return 0;
        }
        const size_t atKey = console.output.size();
        console.type("k");
        window = findWindow(x.display, TITLE, 5000);
        // The window's first picture clears the console: on a busy machine that screen may
        // come well after the window, and must not be taken for one a test waits for.
        if (window == 0 || !console.readUntil(SCREEN_END, 10000, atKey)) {
            return 0;
        }
        if (mirror) {
            sendKey(x.display, window, "c");
            if (!console.readUntil(SCREEN_END, 5000, console.output.size())) {
                return 0;
            }
        }
        return static_cast<pid_t>(std::atol(fileText(folder + "/thread").c_str()));
    }
    void expectTerminalBack(int signalNumber) {
        int status = 0;
        ASSERT_TRUE(console.waitExit(10000, status)) << "signal " << signalNumber;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signalNumber)
            << "ended by the signal " << signalNumber << ", status " << status;
        EXPECT_TRUE(sameSettings(console.settings(), console.initialSettings));
        console.readQuiet(100);
        ASSERT_GE(console.output.size(), LEAVE_SCREEN.size());
        EXPECT_EQ(console.output.substr(console.output.size() - LEAVE_SCREEN.size()), LEAVE_SCREEN);
    }
    std::string folder;
    TerminalChild console;
    Window window = 0;
};

// Every screen signal is handled on the program's thread, whichever thread the kernel hands it
// to. Sent to the other thread: a resize redraws the still screen, the foreground look and a
// continue change nothing, a resize while the mirror runs draws beside its frames, and SIGINT
// gives the terminal back; nothing but the program's thread ever writes to the terminal.
TEST_F(TwinballProgram, SignalsToAnotherThreadAreHandledOnTheProgramsThread) {
    XConnection x;
    WithOtherThread run;
    const pid_t thread = run.start(x, false);
    ASSERT_GT(thread, 0) << run.console.output;
    run.console.readQuiet(300);
    for (int signalNumber : {SIGWINCH, SIGALRM, SIGCONT, SIGWINCH}) {
        const size_t before = run.console.output.size();
        syscall(SYS_tgkill, run.console.pid, thread, signalNumber);
        if (signalNumber == SIGWINCH) {
            run.console.readUntil(SCREEN_END, 5000, before);
        }
        run.console.readQuiet(300);
        const size_t redrawn = count(run.console.output.substr(before), SCREEN_BEGIN);
        EXPECT_EQ(redrawn, signalNumber == SIGWINCH ? 1u : 0u) << "signal " << signalNumber;
        int status = 0;
        ASSERT_FALSE(run.console.waitExit(0, status)) << "signal " << signalNumber;
    }
    sendKey(x.display, run.window, "c");
    ASSERT_TRUE(run.console.readUntil(SCREEN_END, 5000, run.console.output.size()));
    for (int i = 0; i < 20; i++) {
        syscall(SYS_tgkill, run.console.pid, thread, SIGWINCH);
        kill(run.console.pid, SIGWINCH);
        run.console.readFor(20);
    }
    syscall(SYS_tgkill, run.console.pid, thread, SIGINT);
    run.expectTerminalBack(SIGINT);
    EXPECT_FALSE(run.exists("/off-thread")) << "a handler wrote from the other thread";
}

// A stack overflow with the mirror on: the crash handler runs on a stack of its own and gives
// the terminal back before the crash ends the program.
// The crash then happens again as the kernel's own fault, under the handler that was there
// before the program's: that handler learns the fault (si_code above 0), not a signal sent.
TEST_F(TwinballProgram, StackOverflowGivesTheTerminalBack) {
    XConnection x;
    WithOtherThread run(true);
    ASSERT_GT(run.start(x, true), 0) << run.console.output;
    close(open((run.folder + "/overflow").c_str(), O_WRONLY | O_CREAT, 0644));
    run.expectTerminalBack(SIGSEGV);
    const std::string how = fileText(run.folder + "/fault");
    ASSERT_FALSE(how.empty()) << "the earlier SIGSEGV handler never ran";
    EXPECT_GT(std::atoi(how.c_str()), 0)
        << "the earlier handler got a signal sent, si_code " << how;
}

#if defined(__SANITIZE_ADDRESS__)
// With AddressSanitizer's own SIGSEGV handler and stack: it reports the overflow as one.
TEST_F(TwinballProgram, StackOverflowReportedAsOneBySanitizer) {
    XConnection x;
    WithOtherThread run(false, "ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0");
    ASSERT_GT(run.start(x, true), 0) << run.console.output;
    close(open((run.folder + "/overflow").c_str(), O_WRONLY | O_CREAT, 0644));
    int status = 0;
    ASSERT_TRUE(run.console.waitExit(10000, status));
    EXPECT_TRUE(sameSettings(run.console.settings(), run.console.initialSettings));
    EXPECT_NE(run.console.output.find("AddressSanitizer: stack-overflow"), std::string::npos)
        << run.console.output.substr(run.console.output.rfind(LEAVE_SCREEN));
}
#endif

// A crash on another thread while a frame's answer is on its way: the way out waits up to
// 300 ms for it, and the next frame falls due meanwhile, one second after the last; from the
// moment the way out begins no frame is written.
TEST_F(TwinballProgram, NoFrameOnceTheWayOutBegan) {
    XConnection x;
    WithOtherThread run;
    const pid_t thread = run.start(x, true);
    ASSERT_GT(thread, 0) << run.console.output;
    for (int i = 0; i < 50; i++) {
        run.console.readFor(10);
        run.console.answerQuestions();
    }
    // No more answers: the frame written last waits for its answer. The crash comes 800 ms
    // after it, once more where a busy machine woke the test too late for that.
    const auto now = [] { return std::chrono::steady_clock::now(); };
    for (int attempt = 0; attempt < 5; attempt++) {
        auto lastOutput = now();
        for (size_t seen = run.console.output.size();
             now() - lastOutput < std::chrono::milliseconds(200);) {
            run.console.readFor(5);
            if (run.console.output.size() != seen) {
                seen = run.console.output.size();
                lastOutput = now();
            }
        }
        std::this_thread::sleep_until(lastOutput + std::chrono::milliseconds(800));
        if (now() - lastOutput < std::chrono::milliseconds(900)) {
            break;
        }
    }
    const size_t atCrash = run.console.output.size();
    syscall(SYS_tgkill, run.console.pid, thread, SIGSEGV);
    run.expectTerminalBack(SIGSEGV);
    EXPECT_EQ(count(run.console.output.substr(atCrash), SCREEN_BEGIN), 0u)
        << "a frame written on the way out";
}

// The program's thread has ended, the process runs on (a program may end its first thread):
// a signal, which the kernel then hands to another thread, is handled there.
TEST_F(TwinballProgram, SignalsHandledWhereTheProgramsThreadHasEnded) {
    XConnection x;
    WithOtherThread run;
    ASSERT_GT(run.start(x, true), 0) << run.console.output;
    close(open((run.folder + "/end-thread").c_str(), O_WRONLY | O_CREAT, 0644));
    run.console.readQuiet(300);
    int status = 0;
    ASSERT_FALSE(run.console.waitExit(0, status)) << "the process ended with its first thread";
    kill(run.console.pid, SIGINT);
    run.expectTerminalBack(SIGINT);
}

// A terminal whose reader stops for 3 s while the mirror runs: its buffer fills in about
// 1.5 s and the program's writes wait. Every screen still reaches it whole, none inside
// another: where another program left the terminal non-blocking (its writes then meet EAGAIN),
// and where the terminal is resized while a write waits (the redraw comes after that write).
struct StallCase {
    const char *what;
    bool nonBlocking;
    bool resized;
};
const StallCase STALL_CASES[] = {
    {"left non-blocking", true, false},
    {"resized while it reads nothing", false, true},
};

// "" where every screen from byte `from` on is begun, ended before the next begins, and a
// whole ball picture of 24 rows of 48 cells; else what is wrong.
std::string brokenScreen(const std::string &output, size_t from) {
    for (size_t at = output.find(SCREEN_BEGIN, from); at != std::string::npos;) {
        const size_t end = output.find(SCREEN_END, at);
        const size_t next = output.find(SCREEN_BEGIN, at + 1);
        if (end == std::string::npos || (next != std::string::npos && next < end)) {
            return "the screen at byte " + std::to_string(at) + " never ended before the next";
        }
        const std::string frame = screenTexts(output.substr(at, end + SCREEN_END.size() - at))[0];
        const std::vector<std::string> frameRows = rows(frame);
        bool whole = frameRows.size() == 24;
        for (const std::string &row : frameRows) {
            const size_t blocks = count(row, "\u2588") + count(row, "\u2591") +
                                  count(row, "\u2593") + count(row, "\u2584") +
                                  count(row, "\u2580");
            whole = whole && row.size() - 2 * blocks == 48;
        }
        if (!whole) {
            return "the screen at byte " + std::to_string(at) + " is no whole picture:\n" + frame;
        }
        at = next;
    }
    return "";
}

TEST_F(TwinballProgram, EveryScreenWholeWhileTheTerminalStalls) {
    XConnection x;
    for (const StallCase &stall : STALL_CASES) {
        std::vector<std::string> argv{TWINBALL_PATH};
        if (stall.nonBlocking) {
            // O_NONBLOCK belongs to the terminal's open file, which the program inherits.
            argv = {
                "python3", "-c",
                "import os, sys; os.set_blocking(1, False); os.execv(sys.argv[1], sys.argv[1:])",
                TWINBALL_PATH};
        }
        TerminalChild console(argv);
        ASSERT_TRUE(console.readUntil("(press any key)", 10000)) << stall.what;
        ASSERT_TRUE(console.readUntil(SCREEN_END, 5000, console.output.rfind("(press any key)")));
        EXPECT_EQ(findWindow(x.display, TITLE, 700), 0u)
            << stall.what << ": the window opened before the key";
        console.readQuiet(300);
        const size_t atKey = console.output.size();
        console.type("k");
        const Window window = findWindow(x.display, TITLE, 5000);
        ASSERT_NE(window, 0u) << stall.what;
        // The window's first picture clears the console; the mirror's frames come after it.
        ASSERT_TRUE(console.readUntil(SCREEN_END, 10000, atKey)) << stall.what;
        console.readQuiet(300);
        const size_t mirrorFrom = console.output.size();
        sendKey(x.display, window, "c");
        ASSERT_TRUE(console.readUntil(SCREEN_END, 5000, mirrorFrom)) << stall.what;
        console.readFor(500);
        for (int tenth = 1; tenth <= 30; tenth++) {
            usleep(100 * 1000);
            if (stall.resized && tenth >= 15 && tenth % 5 == 0) {
                winsize size{};
                size.ws_col = (tenth / 5) % 2 == 1 ? 70 : 80;
                size.ws_row = 25;
                ioctl(console.master, TIOCSWINSZ, &size);
            }
        }
        console.readFor(1000);
        sendKey(x.display, window, "Escape");
        int status = 0;
        ASSERT_TRUE(console.waitExit(10000, status)) << stall.what;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << stall.what << ": status " << status;
        EXPECT_EQ(brokenScreen(console.output, mirrorFrom), "") << stall.what;
        EXPECT_EQ(console.output.substr(console.output.size() - LEAVE_SCREEN.size()), LEAVE_SCREEN)
            << stall.what;
    }
}

// Output into a pipe whose reader ends early, keys from the terminal, the whole line run by a
// shell that puts no settings back after a command (sh -c, as scripts run commands; an
// interactive bash restores the terminal after a job of its own that a signal ended, but
// not after an sh -c that ended normally): the mirror's next write ends the program by
// SIGPIPE, and the shell's next lines find the terminal as it was.
TEST_F(TwinballProgram, PipeClosedByItsReaderGivesTheTerminalBack) {
    XConnection x;
    TerminalChild console({"/bin/sh", "-c", "\"$0\" | head -c 20; echo; echo done", TWINBALL_PATH},
                          80, 25, false);
    for (int i = 0; i < 100 && sameSettings(console.settings(), console.initialSettings); i++) {
        usleep(20 * 1000);
    }
    ASSERT_FALSE(sameSettings(console.settings(), console.initialSettings)) << console.output;
    console.type("k");
    const Window window = findWindow(x.display, TITLE, 5000);
    ASSERT_NE(window, 0u);
    sendKey(x.display, window, "c");
    int status = 0;
    ASSERT_TRUE(console.waitExit(10000, status)) << console.output;
    EXPECT_TRUE(sameSettings(console.settings(), console.initialSettings));
    EXPECT_NE(console.output.find("\r\ndone\r\n"), std::string::npos) << console.output;
}

// Output to a file, keys from the terminal: the key wait takes the terminal's settings, and
// the file holds the texts alone, through a stop and a continue as well.
TEST_F(TwinballProgram, OutputToAFileKeysFromTheTerminal) {
    XConnection x;
    char name[] = "/tmp/twinball-output-XXXXXX";
    close(mkstemp(name));
    const std::string path = name;
    TerminalChild console({"/bin/sh", "-c", "exec \"$0\" > \"$1\"", TWINBALL_PATH, path}, 80, 25,
                          false);
    // The key wait has begun once the terminal reads keys one at a time.
    waitUntil([&] { return !sameSettings(console.settings(), console.initialSettings); }, 2000);
    ASSERT_FALSE(sameSettings(console.settings(), console.initialSettings)) << fileText(path);
    // A continue takes back a stop still pending: the stop is handled first.
    kill(console.pid, SIGTSTP);
    // The stop, ignored in a process group no shell controls, and the continue leave no trace
    // outside the program to wait for: each is given time to be handled.
    usleep(200 * 1000);
    kill(console.pid, SIGCONT);
    usleep(300 * 1000);
    console.type("k");
    const Window window = findWindow(x.display, TITLE, 5000);
    EXPECT_NE(window, 0u);
    sendKey(x.display, window, "Escape");
    int status = 0;
    EXPECT_TRUE(console.waitExit(5000, status));
    EXPECT_TRUE(sameSettings(console.settings(), console.initialSettings));
    const std::string output = fileText(path);
    unlink(path.c_str());
    EXPECT_EQ(output, banner());
}

} // namespace
