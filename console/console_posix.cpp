// The console on a POSIX terminal: ANSI control sequences and termios, written by the
// program itself, no shell started.
#include "console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool stdoutIsTerminal() {
    static const bool terminal = isatty(STDOUT_FILENO) != 0;
    return terminal;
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

// The terminal settings from before the key wait, put back after it or by a signal.
termios savedSettings;
volatile sig_atomic_t settingsChanged = 0;
const int RESTORING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previousActions[3];

void restoreOnSignal(int signalNumber) {
    if (settingsChanged) {
        tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
        settingsChanged = 0;
    }
    // End the way the signal would have ended the program without us.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

} // namespace

void consoleClear() {
    if (!stdoutIsTerminal()) {
        return;
    }
    // Cursor home, then erase the whole screen; the cursor stays at the top-left corner.
    std::fputs("\x1b[H\x1b[2J", stdout);
}

void consoleResize(int columns, int rows) {
    if (!stdoutIsTerminal()) {
        return;
    }
    // The xterm window operation "resize the text area to rows x columns".
    std::printf("\x1b[8;%d;%dt", rows, columns);
    std::fflush(stdout);
}

int consoleWaitKey() {
    std::fflush(stdout);
    unsigned char keys[16];
    if (!isatty(STDIN_FILENO)) {
        return read(STDIN_FILENO, keys, 1) == 1 ? keys[0] : -1;
    }
    if (tcgetattr(STDIN_FILENO, &savedSettings) != 0) {
        return -1;
    }
    struct sigaction restoring {};
    restoring.sa_handler = restoreOnSignal;
    sigemptyset(&restoring.sa_mask);
    for (int i = 0; i < 3; i++) {
        sigaction(RESTORING_SIGNALS[i], &restoring, &previousActions[i]);
    }
    termios oneKey = savedSettings;
    // Non-canonical: a key is read as soon as it is pressed, not at the end of a line.
    // Signals stay on, so Ctrl-C still ends the program.
    oneKey.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    oneKey.c_cc[VMIN] = 1;
    oneKey.c_cc[VTIME] = 0;
    settingsChanged = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &oneKey);

    // One read takes the whole of one key press: an arrow key's escape sequence must not be
    // left behind for the shell to find after the program ends.
    ssize_t n = -1;
    do {
        n = read(STDIN_FILENO, keys, sizeof keys);
    } while (n < 0 && errno == EINTR);

    tcsetattr(STDIN_FILENO, TCSANOW, &savedSettings);
    settingsChanged = 0;
    for (int i = 0; i < 3; i++) {
        sigaction(RESTORING_SIGNALS[i], &previousActions[i], nullptr);
    }
    return n > 0 ? keys[0] : -1;
}

void consoleShowScreen(const char *text, std::size_t length) {
    // Room for a frame of the ball mirror (24 rows of 48 cells) with every cell a three-byte
    // block character; a longer text goes out in several writes.
    static char screen[8192];
    // Synchronized output (DEC private mode 2026) holds the screen until the end of the
    // frame; terminals that do not know the mode ignore it.
    static const char BEGIN[] = "\x1b[?2026h\x1b[H\x1b[2J";
    static const char END[] = "\x1b[?2026l";
    const bool terminal = stdoutIsTerminal();
    const bool utf8 = consoleIsUtf8();
    std::size_t used = 0;
    if (terminal) {
        std::memcpy(screen, BEGIN, sizeof BEGIN - 1);
        used = sizeof BEGIN - 1;
    }
    std::fflush(stdout);
    for (std::size_t i = 0; i < length; i++) {
        if (used + 4 + sizeof END > sizeof screen) {
            writeAll(screen, used);
            used = 0;
        }
        const char *block = utf8 ? utf8Block(static_cast<unsigned char>(text[i])) : nullptr;
        if (block != nullptr) {
            const std::size_t size = std::strlen(block);
            std::memcpy(screen + used, block, size);
            used += size;
        } else {
            screen[used++] = text[i];
        }
    }
    if (terminal) {
        std::memcpy(screen + used, END, sizeof END - 1);
        used += sizeof END - 1;
    }
    writeAll(screen, used);
}
