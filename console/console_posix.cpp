// The console on a POSIX terminal: control sequences and termios, written by the program
// itself, no shell started. The sequences it writes (CSI is ESC [):
//
//   CSI ? 1049 h        to the alternate screen; the shell's screen is kept aside, untouched
//   CSI ? 1049 l        back to the shell's screen, as it was
//   CSI ? 2026 h / l    begin / end synchronized output: the terminal paints the screen whole
//   CSI H               cursor to the top-left corner
//   CSI J               erase from the cursor to the end of the screen
//   CSI 8 ; r ; c t     ask for a text area of r lines by c columns
//   CSI 6 n             cursor position report: the terminal answers CSI r ; c R once it has
//                       read everything written before the question
//
// A screen is drawn over the previous one: cursor home, the new text, erase what is left.
// There is no erase-all: a terminal that paints in the middle of a write shows the old screen
// or the new one, never an empty one, and nothing is pushed into its scrollback.
#include "console.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// 30 frames a second move the mirror smoothly enough for the eye, and every frame is a
// picture the terminal paints: a terminal that paints with OpenGL on a software renderer
// spends about 6 ms of CPU on each.
const long long FRAME_INTERVAL_NS = 1000000000LL / 30;
// How long an animation waits for the terminal to take its last frame before it writes the
// next one all the same; a terminal that has never answered is given up on sooner and then
// paced by time alone.
const long long ANSWER_WAIT_NS = 1000000000LL;
const long long FIRST_ANSWER_WAIT_NS = 250000000LL;
// How long the way out waits for answers still on their way, so that none reaches the shell.
const int LEAVING_WAIT_MS = 300;

const char ALTERNATE_SCREEN_ON[] = "\x1b[?1049h";
const char ALTERNATE_SCREEN_OFF[] = "\x1b[?1049l";
const char SCREEN_BEGIN[] = "\x1b[?2026h\x1b[H";
const char SCREEN_END[] = "\x1b[J\x1b[?2026l";
const char POSITION_QUESTION[] = "\x1b[6n";

bool outputIsTerminal() {
    static const bool terminal = isatty(STDOUT_FILENO) != 0;
    return terminal;
}

bool inputIsTerminal() {
    static const bool terminal = isatty(STDIN_FILENO) != 0;
    return terminal;
}

// The terminal's answers come back on standard input: only if it is the same terminal.
bool answersComeBack() {
    static const bool same = [] {
        struct stat in {};
        struct stat out {};
        return inputIsTerminal() && outputIsTerminal() && fstat(STDIN_FILENO, &in) == 0 &&
               fstat(STDOUT_FILENO, &out) == 0 && in.st_rdev == out.st_rdev;
    }();
    return same;
}

// The terminal's character set, as the locale variables name it (LC_ALL before LC_CTYPE
// before LANG). Only UTF-8 needs the block bytes translated.
bool consoleIsUtf8() {
    const char *names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char *name : names) {
        const char *value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            return strcasestr(value, "UTF-8") != nullptr || strcasestr(value, "utf8") != nullptr;
        }
    }
    return false;
}

// The UTF-8 form of a code page 437 block byte, or nullptr for any other byte.
const char *utf8Block(unsigned char byte) {
    switch (byte) {
    case 176: return "\u2591"; // light shade
    case 178: return "\u2593"; // dark shade
    case 219: return "\u2588"; // full block
    case 220: return "\u2584"; // lower half block
    case 223: return "\u2580"; // upper half block
    default: return nullptr;
    }
}

void writeAll(const char *bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t n = write(STDOUT_FILENO, bytes, length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// What the program found when it took the screen, and puts back on the way out. Signal
// handlers read and write all of this; the main code blocks them while it does.
volatile sig_atomic_t screenTaken = 0;
volatile sig_atomic_t onAlternateScreen = 0;
volatile sig_atomic_t settingsChanged = 0;
volatile sig_atomic_t resizeAsked = 0;
bool haveShellSettings = false;
termios shellSettings;
winsize shellSize;

// The last screen as written, for drawing it again after Ctrl-Z and fg. Room for a frame of
// the ball mirror (24 rows of 48 cells, every cell a three-byte block character).
char screen[8192];
std::size_t screenLength = 0;

// The round trip that paces an animation: questions written after frames and not answered yet.
enum Answering { NOT_KNOWN, ANSWERS, DOES_NOT_ANSWER };
Answering terminalAnswers = NOT_KNOWN;
int unanswered = 0;
int answerState = 0; // where the reader is in an answer CSI digits ; digits R
long long lastFrameAt = -FRAME_INTERVAL_NS;

const int HANDLED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};

sigset_t handledSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : HANDLED_SIGNALS) {
        sigaddset(&set, signalNumber);
    }
    return set;
}

// Reads what the terminal has sent without waiting, and counts the answers in it. Anything
// else typed into the console meanwhile is no command of the program's and is dropped.
void readAnswers(int timeoutMs) {
    // select(), not poll(): macOS does not support poll() on a terminal device.
    while (unanswered > 0) {
        fd_set input;
        FD_ZERO(&input);
        FD_SET(STDIN_FILENO, &input);
        timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
        if (select(STDIN_FILENO + 1, &input, nullptr, nullptr, &timeout) <= 0) {
            return;
        }
        char bytes[64];
        const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
        if (n <= 0) {
            return;
        }
        for (ssize_t i = 0; i < n; i++) {
            const char c = bytes[i];
            if (c == '\x1b') {
                answerState = 1;
            } else if (answerState == 1) {
                answerState = c == '[' ? 2 : 0;
            } else if (answerState == 2 && ((c >= '0' && c <= '9') || c == ';')) {
                // inside the answer
            } else if (answerState == 2 && c == 'R') {
                answerState = 0;
                terminalAnswers = ANSWERS;
                unanswered = unanswered > 0 ? unanswered - 1 : 0;
            } else {
                answerState = 0;
            }
        }
    }
}

bool inForeground() {
    return tcgetpgrp(outputIsTerminal() ? STDOUT_FILENO : STDIN_FILENO) == getpgrp();
}

// "CSI 8 ; rows ; columns t" in `into`, built without stdio so that a signal handler can
// use it; returns its length.
std::size_t sizeRequest(char *into, unsigned rows, unsigned columns) {
    std::size_t used = 0;
    into[used++] = '\x1b';
    into[used++] = '[';
    into[used++] = '8';
    const unsigned values[] = {rows, columns};
    for (unsigned value : values) {
        into[used++] = ';';
        char digits[8];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0 && count < 8);
        while (count > 0) {
            into[used++] = digits[--count];
        }
    }
    into[used++] = 't';
    return used;
}

// Onto the alternate screen, with the terminal reading keys one at a time and without echo:
// neither a key typed into the console nor the terminal's answers show on the screen. Output
// goes out unprocessed: every line break of the programs' texts brings its own carriage
// return, and a screen written whole reaches the terminal whole, not line by line.
void enterScreen() {
    if (haveShellSettings) {
        termios screenSettings = shellSettings;
        screenSettings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        screenSettings.c_oflag &= static_cast<tcflag_t>(~OPOST);
        screenSettings.c_cc[VMIN] = 1;
        screenSettings.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &screenSettings);
        settingsChanged = 1;
    }
    if (outputIsTerminal()) {
        writeAll(ALTERNATE_SCREEN_ON, sizeof ALTERNATE_SCREEN_ON - 1);
        onAlternateScreen = 1;
    }
}

// Back to the shell's screen and settings. At the end, also the size the terminal had, where
// it honoured the program's resize. Safe in a signal handler: only system calls.
void leaveScreen(bool atTheEnd) {
    if (onAlternateScreen) {
        readAnswers(LEAVING_WAIT_MS);
        writeAll(ALTERNATE_SCREEN_OFF, sizeof ALTERNATE_SCREEN_OFF - 1);
        onAlternateScreen = 0;
        winsize now{};
        if (atTheEnd && resizeAsked && ioctl(STDOUT_FILENO, TIOCGWINSZ, &now) == 0 &&
            (now.ws_row != shellSize.ws_row || now.ws_col != shellSize.ws_col)) {
            char request[32];
            const std::size_t used = sizeRequest(request, shellSize.ws_row, shellSize.ws_col);
            writeAll(request, used);
        }
    }
    if (settingsChanged) {
        // Drops keys typed into the console while it showed no echo: they were meant for no one.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &shellSettings);
        settingsChanged = 0;
    }
}

void leaveAtExit() {
    leaveScreen(true);
}

// The signal once more, as if no handler were there: its default action, at once.
void raiseUnhandled(int signalNumber) {
    signal(signalNumber, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signalNumber);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(signalNumber);
}

// SIGINT, SIGTERM, SIGHUP, SIGQUIT: the terminal as it was, then the end the signal would
// have brought without this handler.
void onEndingSignal(int signalNumber) {
    leaveScreen(true);
    raiseUnhandled(signalNumber);
}

void installHandler(int signalNumber, void (*handler)(int));

void comeBack() {
    if (screenTaken && !onAlternateScreen && !settingsChanged && inForeground()) {
        enterScreen();
        if (onAlternateScreen) {
            writeAll(screen, screenLength);
        }
    }
}

// Ctrl-Z: the shell's screen and settings back, then stop. SIGCONT takes the screen again.
void onStopSignal(int /*signalNumber*/) {
    const int savedErrno = errno;
    leaveScreen(false);
    raiseUnhandled(SIGTSTP);
    // Continued, or never stopped: a process group that no shell controls ignores the stop.
    installHandler(SIGTSTP, onStopSignal);
    comeBack();
    errno = savedErrno;
}

// fg: back onto the program's screen, drawn again as it was. A program continued in the
// background (bg) stays off the terminal until it is brought to the foreground.
void onContinueSignal(int /*signalNumber*/) {
    const int savedErrno = errno;
    comeBack();
    errno = savedErrno;
}

void installHandler(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = handledSet();
    action.sa_flags = SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
}

// A signal the program was started with ignored (nohup, trap '' HUP) stays ignored.
void installUnlessIgnored(int signalNumber, void (*handler)(int)) {
    struct sigaction previous {};
    sigaction(signalNumber, nullptr, &previous);
    if (previous.sa_handler != SIG_IGN) {
        installHandler(signalNumber, handler);
    }
}

// Takes the screen at the first console output, for the rest of the run.
void takeScreen() {
    if (screenTaken || (!outputIsTerminal() && !inputIsTerminal())) {
        return;
    }
    screenTaken = 1;
    haveShellSettings = inputIsTerminal() && tcgetattr(STDIN_FILENO, &shellSettings) == 0;
    if (outputIsTerminal()) {
        ioctl(STDOUT_FILENO, TIOCGWINSZ, &shellSize);
    }
    const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    for (int signalNumber : endingSignals) {
        installUnlessIgnored(signalNumber, onEndingSignal);
    }
    installUnlessIgnored(SIGTSTP, onStopSignal);
    installUnlessIgnored(SIGCONT, onContinueSignal);
    std::atexit(leaveAtExit);
    enterScreen();
}

// The text as the terminal is to show it, block bytes translated where the terminal is UTF-8.
std::size_t translate(const char *text, std::size_t length, char *into, std::size_t room) {
    const bool utf8 = consoleIsUtf8();
    std::size_t used = 0;
    for (std::size_t i = 0; i < length; i++) {
        const char *block = utf8 ? utf8Block(static_cast<unsigned char>(text[i])) : nullptr;
        const std::size_t size = block != nullptr ? std::strlen(block) : 1;
        if (used + size > room) {
            break;
        }
        std::memcpy(into + used, block != nullptr ? block : text + i, size);
        used += size;
    }
    return used;
}

// A line break at the bottom line would scroll the screen: on a terminal with no line to
// spare below the text, its last line break is left out.
std::size_t withoutScrolling(const char *text, std::size_t length) {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0) {
        return length;
    }
    std::size_t lineFeeds = 0;
    for (std::size_t i = 0; i < length; i++) {
        lineFeeds += text[i] == '\n' ? 1 : 0;
    }
    if (lineFeeds >= size.ws_row) {
        if (length >= 2 && text[length - 2] == '\n' && text[length - 1] == '\r') {
            return length - 2;
        }
        if (length >= 1 && text[length - 1] == '\n') {
            return length - 1;
        }
    }
    return length;
}

void showScreen(const char *text, std::size_t length, bool isFrame) {
    if (!outputIsTerminal()) {
        char translated[sizeof screen];
        while (length > 0) {
            std::size_t taken = 0;
            std::size_t used = 0;
            // Block characters take up to three bytes: a third of the room always fits.
            taken = length < sizeof translated / 3 ? length : sizeof translated / 3;
            used = translate(text, taken, translated, sizeof translated);
            writeAll(translated, used);
            text += taken;
            length -= taken;
        }
        return;
    }
    takeScreen();
    const sigset_t handled = handledSet();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &handled, &previous);
    length = withoutScrolling(text, length);
    const std::size_t room =
        sizeof screen - (sizeof SCREEN_END - 1) - (sizeof POSITION_QUESTION - 1);
    std::size_t used = sizeof SCREEN_BEGIN - 1;
    std::memcpy(screen, SCREEN_BEGIN, used);
    used += translate(text, length, screen + used, room - used);
    std::memcpy(screen + used, SCREEN_END, sizeof SCREEN_END - 1);
    used += sizeof SCREEN_END - 1;
    screenLength = used;
    // Ask, in the same write, to be told when the terminal has read the frame.
    const bool ask = isFrame && answersComeBack() && terminalAnswers != DOES_NOT_ANSWER;
    if (ask) {
        std::memcpy(screen + used, POSITION_QUESTION, sizeof POSITION_QUESTION - 1);
        used += sizeof POSITION_QUESTION - 1;
    }
    if (!onAlternateScreen && !settingsChanged && inForeground()) {
        enterScreen();
    }
    // In the background the screen is kept, not written: fg draws it.
    if (onAlternateScreen) {
        writeAll(screen, used);
        if (isFrame) {
            lastFrameAt = monotonicNs();
            unanswered += ask ? 1 : 0;
        }
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}

} // namespace

void consoleClear() {
    showScreen("", 0, false);
}

void consoleResize(int columns, int rows) {
    if (!outputIsTerminal()) {
        return;
    }
    takeScreen();
    char request[32];
    resizeAsked = 1;
    writeAll(request,
             sizeRequest(request, static_cast<unsigned>(rows), static_cast<unsigned>(columns)));
}

int consoleWaitKey() {
    unsigned char keys[16];
    if (!inputIsTerminal()) {
        return read(STDIN_FILENO, keys, 1) == 1 ? keys[0] : -1;
    }
    takeScreen();
    // The terminal reads keys one at a time and without echo while the program runs. One read
    // takes the whole of one key press: an arrow key's escape sequence must not be left
    // behind for the shell to find after the program ends.
    ssize_t n = -1;
    do {
        n = read(STDIN_FILENO, keys, sizeof keys);
    } while (n < 0 && errno == EINTR);
    return n > 0 ? keys[0] : -1;
}

void consoleShowScreen(const char *text, std::size_t length) {
    showScreen(text, length, false);
}

void consoleShowFrame(const char *text, std::size_t length) {
    showScreen(text, length, true);
}

bool consoleFrameDue() {
    if (!outputIsTerminal()) {
        return true;
    }
    const long long now = monotonicNs();
    if (now - lastFrameAt < FRAME_INTERVAL_NS) {
        return false;
    }
    if (unanswered == 0) {
        return true;
    }
    const sigset_t handled = handledSet();
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &handled, &previous);
    readAnswers(0);
    bool due = unanswered == 0;
    if (!due) {
        const long long waited = now - lastFrameAt;
        if (terminalAnswers == NOT_KNOWN && waited > FIRST_ANSWER_WAIT_NS) {
            terminalAnswers = DOES_NOT_ANSWER;
            due = true;
        } else if (waited > ANSWER_WAIT_NS) {
            due = true; // an answer lost on the way; ask again with the next frame
        }
        unanswered = due ? 0 : unanswered;
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return due;
}
