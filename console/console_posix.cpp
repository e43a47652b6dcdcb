// The console on a POSIX terminal: control sequences and termios, written by the program
// itself, no shell started. This half, the screen side, owns what console.h declares: it draws
// the screens and paces an animation's frames. Below it, the terminal side (terminal.h) owns
// the terminal's modes, the signals and the ways out, and asks this half for what it needs
// through one hook, answerTerminal(); below both, posix_io.h has the low-level pieces and
// lists every sequence written.
//
// A screen is drawn over the last one in one synchronized write: cursor home, each line over
// the old line with the rest of it erased, then the rest of the screen erased; where the new
// text lies wholly below the old, its first line that shows text comes first and the blank
// lines above it last (layOut()). There is no erase-all: a terminal that paints in the middle of
// a write, row by row, shows rows of the old screen and of the new one, never an empty screen,
// and nothing is pushed into its scrollback. On a terminal smaller than the text, the top-left
// part of it is shown: lines are cut at the right edge and those below the bottom line are left
// out, so that nothing wraps or scrolls.
// Copyright The Small OpenGL lessons authors. MIT licence: see LICENSE.
#include "console.h"
#include "posix_io.h"
#include "screen.h"
#include "terminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long an animation waits for the terminal to take its last frame before it writes the
// next one all the same; a terminal that has never answered is given up on sooner and then
// paced by time alone.
const long long ANSWER_WAIT_NS = 1000000000LL;
const long long FIRST_ANSWER_WAIT_NS = 250000000LL;
// The wait for the terminal's answers on the way out, in all.
const long long LEAVING_WAIT_NS = 300000000LL;

// The screen now, as the program gave it: drawn again after fg or a resize, and, if it is to
// be kept, written once more onto the shell's screen at the end. Room for the largest, a frame
// of the ball mirror: 24 rows of 48 cells with their line breaks.
char current[2048];
volatile sig_atomic_t currentLength = 0;
volatile sig_atomic_t currentKept = 0;
volatile sig_atomic_t currentIsFrame = 0;
volatile sig_atomic_t utf8Terminal = 0;
// The last row that showed text in the screen drawn last, -1 for none.
volatile sig_atomic_t lastShownRow = -1;
// A screen as written: every cell up to a three-byte block character, every line its erase.
char drawn[16384];

// The round trip that paces an animation: questions written after frames and not answered yet.
enum Answering { NOT_KNOWN, ANSWERS, DOES_NOT_ANSWER };
volatile sig_atomic_t terminalAnswers = NOT_KNOWN;
volatile sig_atomic_t unanswered = 0;
volatile sig_atomic_t answerState = 0; // where the reader is in an answer CSI digits ; digits R
long long lastFrameAt = -FRAME_INTERVAL_NS;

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

bool containsNoCase(const char *text, const char *part) {
    for (; *text != '\0'; text++) {
        std::size_t i = 0;
        while (part[i] != '\0' && text[i] != '\0' &&
               (text[i] == part[i] || (text[i] >= 'a' && text[i] - 'a' + 'A' == part[i]))) {
            i++;
        }
        if (part[i] == '\0') {
            return true;
        }
    }
    return false;
}

// The terminal's character set, as the locale variables name it (LC_ALL before LC_CTYPE
// before LANG). Only UTF-8 needs the block bytes translated.
bool consoleIsUtf8() {
    const char *names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char *name : names) {
        const char *value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            return containsNoCase(value, "UTF-8") || containsNoCase(value, "UTF8");
        }
    }
    return false;
}

// Bytes gathered for one write; what would not fit is left out whole.
struct Output {
    char *bytes;
    std::size_t room;
    std::size_t used;
};

void add(Output &out, const char *bytes, std::size_t length) {
    if (length <= out.room - out.used) {
        std::memcpy(out.bytes + out.used, bytes, length);
        out.used += length;
    }
}

void add(Output &out, const char *text) {
    add(out, text, std::strlen(text));
}

// A cell's byte as the terminal shows it: on a UTF-8 terminal a block byte becomes the UTF-8
// form of its glyph, three bytes for every one of them (they lie in U+0800 to U+FFFF).
void addCell(Output &out, char byte) {
    const char32_t glyph = utf8Terminal ? blockGlyph(static_cast<unsigned char>(byte)) : 0;
    if (glyph != 0) {
        const char utf8[] = {static_cast<char>(0xE0 | (glyph >> 12)),
                             static_cast<char>(0x80 | ((glyph >> 6) & 0x3F)),
                             static_cast<char>(0x80 | (glyph & 0x3F))};
        add(out, utf8, sizeof utf8);
    } else {
        add(out, &byte, 1);
    }
}

// Where the layout of a text has got to: the cell the next byte goes to (the column counts on
// past the right edge, where cells are left out), and whether the line that the cursor is on
// was entered by a line feed alone, which keeps the cursor's column: unless a carriage return
// comes first, that line is erased whole, as it is blank to the left of the cursor.
struct Place {
    unsigned row = 0;
    unsigned column = 0;
    bool blankToTheLeft = false;
};

// Lays out the bytes from..to of the text from `place` on, as the terminal of rows x columns
// (0 where the size is not known) shows them: its own bytes, line breaks included, with each
// line's rest erased, the cells past the right edge and the lines below the bottom one left
// out. False once the bottom line has ended: nothing more is shown.
bool layOutLines(Output &out, const char *text, std::size_t from, std::size_t to, Place &place,
                 unsigned rows, unsigned columns) {
    for (std::size_t i = from; i < to; i++) {
        const bool fits = columns == 0 || place.column < columns;
        if (text[i] == '\n') {
            // A line filled to the right edge has nothing left to erase; an erase there would
            // take its last cell, where the cursor stays.
            add(out, place.blankToTheLeft ? ERASE_LINE : fits ? ERASE_LINE_REST : "");
            place.blankToTheLeft = false;
            if (rows != 0 && place.row + 1 >= rows) {
                return false;
            }
            add(out, "\n");
            place.row++;
            place.blankToTheLeft = place.column > 0;
        } else if (text[i] == '\r') {
            add(out, "\r");
            place.column = 0;
            place.blankToTheLeft = false;
        } else {
            if (place.blankToTheLeft) {
                add(out, ERASE_LINE);
                place.blankToTheLeft = false;
            }
            if (fits) {
                addCell(out, text[i]);
            }
            place.column++;
        }
    }
    return true;
}

// The cursor to the cell of `place`: a column past the right edge is the last one, where the
// cursor stays when autowrap is off.
void moveTo(Output &out, const Place &place, unsigned columns) {
    const unsigned column = columns != 0 && place.column >= columns ? columns - 1 : place.column;
    char move[32];
    add(out, move, sequence(move, "", place.row + 1, column + 1, 'H'));
}

// The rows of a text that show a character other than a space: the first and the last, -1
// where none does, and where the first of those lines begins in the text, with its place.
struct ShownRows {
    int first = -1;
    int last = -1;
    std::size_t firstLineStart = 0;
    Place atFirstLine;
};

ShownRows shownRows(const char *text, std::size_t length, unsigned rows, unsigned columns) {
    ShownRows shown;
    std::size_t lineStart = 0;
    Place at;
    Place atLineStart;
    for (std::size_t i = 0; i < length; i++) {
        if (text[i] == '\n') {
            if (rows != 0 && at.row + 1 >= rows) {
                break;
            }
            at.row++;
            at.blankToTheLeft = at.column > 0;
            lineStart = i + 1;
            atLineStart = at;
        } else if (text[i] == '\r') {
            at.column = 0;
        } else {
            if (text[i] != ' ' && (columns == 0 || at.column < columns)) {
                if (shown.first < 0) {
                    shown.first = static_cast<int>(at.row);
                    shown.firstLineStart = lineStart;
                    shown.atFirstLine = atLineStart;
                }
                shown.last = static_cast<int>(at.row);
            }
            at.column++;
        }
    }
    return shown;
}

// The text laid out on a terminal of rows x columns (0 where the size is not known), and then
// everything below it erased; returns the last row that shows text, -1 for none. The lines go
// from the top, each over the old one, as a terminal that paints as it reads (xterm, row by
// row) then shows the least of the old and the new screen together. But where the text of the
// new screen begins on or below the last row of the old text (`shownBefore`), the lines from
// the top would erase the old text before any cell of the new one came (on that last row, the
// spaces to the left of new text that lies to the right of the old), and such a terminal would
// show an empty screen for as long as it takes to paint them, longer on a busy machine. Then
// the first line that shows text is written first, with everything below it, and the blank
// lines above it last, from the top; the cursor goes back to the end of the text.
int layOut(Output &out, const char *text, std::size_t length, unsigned rows, unsigned columns,
           int shownBefore) {
    const ShownRows shown = shownRows(text, length, rows, columns);
    const bool textFirst = shown.first > 0 && shown.first >= shownBefore;
    const std::size_t from = textFirst ? shown.firstLineStart : 0;
    Place place = textFirst ? shown.atFirstLine : Place{};
    if (textFirst) {
        moveTo(out, place, columns);
    }
    if (layOutLines(out, text, from, length, place, rows, columns)) {
        add(out, place.blankToTheLeft ? ERASE_LINE : "");
        if (columns == 0 || place.column < columns) {
            add(out, ERASE_BELOW);
        } else if (rows == 0 || place.row + 1 < rows) {
            // The cursor stays on the last cell of a full line: erase from the next line down,
            // then put the cursor back.
            moveTo(out, Place{place.row + 1, 0, false}, columns);
            add(out, ERASE_BELOW);
            moveTo(out, place, columns);
        }
    }
    if (textFirst) {
        add(out, CURSOR_HOME);
        Place top;
        layOutLines(out, text, 0, from, top, rows, columns);
        moveTo(out, place, columns);
    }
    return shown.last;
}

// The most cells any line of the text takes.
unsigned widestLine(const char *text, std::size_t length) {
    unsigned widest = 0;
    unsigned column = 0;
    for (std::size_t i = 0; i < length; i++) {
        column = text[i] == '\r' ? 0 : text[i] == '\n' ? column : column + 1;
        widest = column > widest ? column : widest;
    }
    return widest;
}

void draw(bool isFrame) {
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) {
        size = winsize{};
    }
    Output out{drawn, sizeof drawn - (sizeof POSITION_QUESTION - 1), 0};
    add(out, SCREEN_BEGIN);
    // Autowrap is off only where a line is cut: a terminal multiplexer (tmux) updates a pane
    // without autowrap cell by cell, and a terminal that paints a glyph a pixel past its cell
    // (xterm's block characters) then keeps such pixels where the glyph has gone.
    const std::size_t length = static_cast<std::size_t>(currentLength);
    add(out,
        size.ws_col != 0 && widestLine(current, length) > size.ws_col ? AUTOWRAP_OFF : AUTOWRAP_ON);
    // No cursor stands at the end of an animation's picture.
    add(out, currentIsFrame ? CURSOR_HIDDEN : CURSOR_SHOWN);
    lastShownRow = layOut(out, current, length, size.ws_row, size.ws_col, lastShownRow);
    add(out, SCREEN_END);
    // Ask, in the same write, to be told when the terminal has read the frame.
    const bool ask = isFrame && answersComeBack() && terminalAnswers != DOES_NOT_ANSWER;
    if (ask) {
        out.room = sizeof drawn;
        add(out, POSITION_QUESTION);
    }
    writeAll(drawn, out.used);
    if (isFrame) {
        lastFrameAt = monotonicNs();
        unanswered = unanswered + (ask ? 1 : 0);
    }
}

// Text where no terminal reads it: the bytes unchanged but for the block characters.
void writePlain(const char *text, std::size_t length) {
    while (length > 0) {
        char translated[1024];
        Output out{translated, sizeof translated, 0};
        // Block characters take up to three bytes: a third of the room always fits.
        const std::size_t taken = length < sizeof translated / 3 ? length : sizeof translated / 3;
        for (std::size_t i = 0; i < taken; i++) {
            addCell(out, text[i]);
        }
        writeAll(translated, out.used);
        text += taken;
        length -= taken;
    }
}

// Reads what the terminal has sent, for at most waitNs, and counts the answers in it. Anything
// else typed into the console meanwhile is no command of the program's and is dropped.
void readAnswers(long long waitNs) {
    const long long deadline = monotonicNs() + waitNs;
    while (unanswered > 0) {
        long long left = deadline - monotonicNs();
        left = left > 0 ? left : 0;
        char bytes[256];
        const ssize_t n =
            waitUntilReady(STDIN_FILENO, false, left) ? read(STDIN_FILENO, bytes, sizeof bytes) : 0;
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
        if (n <= 0 || left == 0) {
            return;
        }
    }
}

// What the terminal side asks, from a signal handler or on the way out.
void answerTerminal(ScreenRequest request) {
    switch (request) {
    case REDRAW_SCREEN: draw(false); break;
    case DRAIN_ANSWERS:
        // However much else arrives meanwhile: nothing of the answers may reach the shell
        // after the program.
        readAnswers(LEAVING_WAIT_NS);
        unanswered = 0;
        break;
    case WRITE_KEPT_SCREEN:
        if (currentKept) {
            writePlain(current, static_cast<std::size_t>(currentLength));
            // The shell's prompt then begins a line of its own.
            writeAll("\r\n", 2);
        }
        break;
    }
}

void showScreen(const char *text, std::size_t length, bool isFrame, bool kept) {
    utf8Terminal = consoleIsUtf8() ? 1 : 0;
    if (!outputIsTerminal()) {
        writePlain(text, length);
        return;
    }
    withScreenSignalsBlocked([&] {
        takeScreen(answerTerminal);
        const std::size_t copied = length < sizeof current ? length : sizeof current;
        std::memcpy(current, text, copied);
        currentLength = static_cast<sig_atomic_t>(copied);
        currentKept = kept ? 1 : 0;
        currentIsFrame = isFrame ? 1 : 0;
        // In the background the screen is kept, not written: fg draws it.
        if (claimScreen()) {
            draw(isFrame);
        }
    });
}

} // namespace

void consoleClear() {
    showScreen("", 0, false, false);
}

void consoleResize(int columns, int rows) {
    if (!outputIsTerminal()) {
        return;
    }
    withScreenSignalsBlocked([&] {
        askForSize(columns, rows);
        takeScreen(answerTerminal);
    });
}

int consoleWaitKey() {
    unsigned char keys[16];
    // The terminal reads keys one at a time and without echo while the program owns it. One
    // read takes the whole of one key press: an arrow key's escape sequence must not be left
    // behind for the shell to find after the program ends. In the background the read stops
    // the program until fg, as for every program that reads its terminal. Where standard
    // input is no terminal, one byte is read.
    const std::size_t wanted = inputIsTerminal() ? sizeof keys : 1;
    if (inputIsTerminal()) {
        withScreenSignalsBlocked([] { takeScreen(answerTerminal); });
    }
    // Input that another program left non-blocking answers EAGAIN until a key comes.
    ssize_t n = -1;
    do {
        n = read(STDIN_FILENO, keys, wanted);
    } while (n < 0 && (errno == EINTR || ((errno == EAGAIN || errno == EWOULDBLOCK) &&
                                          waitUntilReady(STDIN_FILENO, false, -1))));
    return n > 0 ? keys[0] : -1;
}

void consoleShowScreen(const char *text, std::size_t length) {
    showScreen(text, length, false, false);
}

void consoleShowPanel(const char *text, std::size_t length) {
    showScreen(text, length, false, true);
}

void consoleShowFrame(const char *text, std::size_t length) {
    showScreen(text, length, true, false);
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
    bool due = false;
    withScreenSignalsBlocked([&] {
        readAnswers(0);
        due = unanswered == 0;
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
    });
    return due;
}
