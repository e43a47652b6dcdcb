// The console on Windows: the console API, no command interpreter started.
//
// The program draws on a screen buffer of its own, shown from its first screen on, as a
// full-screen program on a terminal draws on the alternate screen: the user's buffer, with its
// size, window, scrollback and cursor, stays untouched behind it, and a size asked for (twinball's
// 49 x 25) is given to the program's buffer alone. Every screen is one WriteConsoleOutputW of
// the whole buffer, blanks included, so there is never a clear for the console to paint before
// the text. On every way out the user's buffer is made active again, and a kept panel is written
// there: at exit (ESC, the GLUT window closed), and from the control handler for Ctrl+C,
// Ctrl+Break and the console window closed. The key wait's input mode is put back as well.
//
// The console calls used, and what each does here:
//   GetConsoleMode                 tells a console from a file or a pipe (it fails for those)
//   CreateFileW("CONOUT$")         the buffer active now: the user's, to make active again
//   CreateConsoleScreenBuffer      the program's own buffer
//   SetConsoleActiveScreenBuffer   shows the program's buffer, and at the end the user's
//   SetConsoleWindowInfo           the part of a buffer the console window shows
//   SetConsoleScreenBufferSize     a buffer's size in cells
//   WriteConsoleOutputW            a whole screen of cells at once
//   SetConsoleCursorPosition       the cursor behind a screen's last character
//   SetConsoleCursorInfo           the cursor hidden while an animation runs
//   WriteConsoleW                  the kept panel, as text, onto the user's buffer
//   SetConsoleCtrlHandler          Ctrl+C, Ctrl+Break and closing the console
//   SetConsoleMode                 the input mode as it was before the key wait
// Copyright The Small OpenGL lessons authors. MIT licence: see LICENSE.
#include "console.h"
#include "screen.h"

#include <windows.h>

#include <atomic>
#include <conio.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The program's buffer is never larger than this: more than a console window maximized on a
// 4K screen shows in the default font (480 x 135 cells of 8 x 16 pixels).
const SHORT MAX_COLUMNS = 512;
const SHORT MAX_ROWS = 256;

// The screen now, as the program gave it: the largest is a frame of the ball mirror, 24 rows of
// 48 cells with their line breaks.
char current[2048];
std::size_t currentLength = 0;
bool currentKept = false;

HANDLE userBuffer = nullptr;
HANDLE ownBuffer = nullptr;
bool screenTaken = false;
bool ownBufferShown = false;
// The program's buffer as sized: its size, its window and the attributes of its cells.
CONSOLE_SCREEN_BUFFER_INFO ownInfo = {};
bool cursorHidden = false;
CHAR_INFO cells[MAX_COLUMNS * MAX_ROWS];

// The control handler runs on a thread of its own, while the main thread may be drawing: the
// screen's state changes only with this lock held. Once the program is leaving, no screen is
// drawn and no buffer taken again. Once the user's console is back, a way out has nothing left
// to do and need not wait for the lock: Windows' handler ends the process right after, and may
// end the main thread in the middle of a screen, holding the lock for ever.
SRWLOCK screenLock = SRWLOCK_INIT;
std::atomic<bool> leaving{false};
std::atomic<bool> consoleBack{false};

// The console's input mode before the key wait: _getch turns it off while it waits, and a way
// out in the middle of the wait (Ctrl+Break, the console closed) would leave it off for the
// user's shell.
DWORD userInputMode = 0;
std::atomic<bool> inputModeKept{false};

// Whether standard output is a console (and not a file or a pipe).
bool outputIsConsole() {
    static const bool console = [] {
        DWORD mode = 0;
        return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
    }();
    return console;
}

bool inputIsConsole() {
    static const bool console = [] {
        DWORD mode = 0;
        return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
    }();
    return console;
}

// Gives the program's buffer `columns` x `rows` cells and a window over all of them. The window
// must fit in the buffer at every moment: it shrinks first, then the buffer takes its size,
// then the window opens to the whole buffer (as far as the screen allows).
void sizeOwnBuffer(SHORT columns, SHORT rows) {
    columns = columns < MAX_COLUMNS ? columns : MAX_COLUMNS;
    rows = rows < MAX_ROWS ? rows : MAX_ROWS;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (columns < 1 || rows < 1 || !GetConsoleScreenBufferInfo(ownBuffer, &info)) {
        return;
    }
    const SHORT width = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
    const SHORT height = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
    const SMALL_RECT smaller = {0, 0, static_cast<SHORT>((width < columns ? width : columns) - 1),
                                static_cast<SHORT>((height < rows ? height : rows) - 1)};
    SetConsoleWindowInfo(ownBuffer, TRUE, &smaller);
    SetConsoleScreenBufferSize(ownBuffer, COORD{columns, rows});
    const SMALL_RECT whole = {0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
    SetConsoleWindowInfo(ownBuffer, TRUE, &whole);
    GetConsoleScreenBufferInfo(ownBuffer, &ownInfo);
}

void writeKeptPanel();

// Every way out: the user's buffer active again, with the kept panel below its earlier lines.
void leaveScreen() {
    if (consoleBack) {
        return;
    }
    AcquireSRWLockExclusive(&screenLock);
    if (!leaving.exchange(true) && ownBufferShown) {
        SetConsoleActiveScreenBuffer(userBuffer);
        writeKeptPanel();
    }
    if (inputModeKept) {
        SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), userInputMode);
    }
    consoleBack = true;
    ReleaseSRWLockExclusive(&screenLock);
}

// Ctrl+C, Ctrl+Break, the console window closed: the console is given back, then the handler
// that was there before (Windows' own, which ends the process) does what it would have done.
BOOL WINAPI onControl(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        leaveScreen();
    }
    return FALSE;
}

// At the first screen: the user's buffer (the one active now) is kept aside, and the program's
// own is made, to be shown once it holds its first screen. Where the console gives no buffer of
// the program's own, nothing is drawn and the user's buffer is left alone.
void takeScreen() {
    if (screenTaken || leaving) {
        return;
    }
    screenTaken = true;
    userBuffer =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO user;
    if (userBuffer != INVALID_HANDLE_VALUE && !GetConsoleScreenBufferInfo(userBuffer, &user)) {
        CloseHandle(userBuffer);
        userBuffer = INVALID_HANDLE_VALUE;
    }
    if (userBuffer == INVALID_HANDLE_VALUE) {
        return;
    }
    ownBuffer =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (ownBuffer == INVALID_HANDLE_VALUE) {
        ownBuffer = nullptr;
        return;
    }
    // As large as the user's window, so that it has no scrollback of its own.
    sizeOwnBuffer(static_cast<SHORT>(user.srWindow.Right - user.srWindow.Left + 1),
                  static_cast<SHORT>(user.srWindow.Bottom - user.srWindow.Top + 1));
    std::atexit(leaveScreen);
    SetConsoleCtrlHandler(onControl, TRUE);
}

// The program's buffer shown, once it holds a whole screen: never empty before its first one.
void showOwnBuffer() {
    if (ownBufferShown) {
        return;
    }
    ownBufferShown = SetConsoleActiveScreenBuffer(ownBuffer) != 0;
    if (!ownBufferShown) {
        CloseHandle(ownBuffer);
        ownBuffer = nullptr;
    }
}

wchar_t wideCharacter(unsigned char code) {
    const char32_t glyph = blockGlyph(code);
    return static_cast<wchar_t>(glyph != 0 ? glyph : code);
}

void showCursor(bool visible) {
    CONSOLE_CURSOR_INFO cursor;
    if (cursorHidden != visible || !GetConsoleCursorInfo(ownBuffer, &cursor)) {
        return;
    }
    cursor.bVisible = visible ? TRUE : FALSE;
    SetConsoleCursorInfo(ownBuffer, &cursor);
    cursorHidden = !visible;
}

// The current screen, laid out on the whole of the program's buffer and written at once; the
// cursor then stands behind its last character, or is hidden while an animation runs.
void draw(bool isFrame) {
    const int columns = ownInfo.dwSize.X < MAX_COLUMNS ? ownInfo.dwSize.X : MAX_COLUMNS;
    const int rows = ownInfo.dwSize.Y < MAX_ROWS ? ownInfo.dwSize.Y : MAX_ROWS;
    if (columns <= 0 || rows <= 0) {
        return;
    }
    const WORD attributes = ownInfo.wAttributes;
    for (int i = 0; i < columns * rows; i++) {
        cells[i].Char.UnicodeChar = L' ';
        cells[i].Attributes = attributes;
    }
    int row = 0;
    int column = 0;
    for (std::size_t i = 0; i < currentLength; i++) {
        const unsigned char code = static_cast<unsigned char>(current[i]);
        if (code == '\n') {
            row++;
        } else if (code == '\r') {
            column = 0;
        } else {
            if (row < rows && column < columns) {
                cells[row * columns + column].Char.UnicodeChar = wideCharacter(code);
            }
            column++;
        }
    }
    if (isFrame) {
        showCursor(false);
    }
    SMALL_RECT whole = {0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
    WriteConsoleOutputW(ownBuffer, cells,
                        COORD{static_cast<SHORT>(columns), static_cast<SHORT>(rows)}, COORD{0, 0},
                        &whole);
    if (!isFrame) {
        // Within the window, where it could not open to the whole buffer: a cursor below it
        // would scroll the screen's first rows out of view.
        const SMALL_RECT &window = ownInfo.srWindow;
        const COORD end = {static_cast<SHORT>(column < window.Right ? column : window.Right),
                           static_cast<SHORT>(row < window.Bottom ? row : window.Bottom)};
        SetConsoleCursorPosition(ownBuffer, end);
        showCursor(true);
    }
}

// The last panel, as text where the user's cursor is, in the user's own buffer; then a line
// break, so that the prompt begins a line of its own.
void writeKeptPanel() {
    if (!currentKept) {
        return;
    }
    static wchar_t text[sizeof current + 2];
    for (std::size_t i = 0; i < currentLength; i++) {
        text[i] = wideCharacter(static_cast<unsigned char>(current[i]));
    }
    text[currentLength] = L'\r';
    text[currentLength + 1] = L'\n';
    DWORD written = 0;
    WriteConsoleW(userBuffer, text, static_cast<DWORD>(currentLength + 2), &written, nullptr);
}

// Text where no console reads it: the bytes as they are.
void writePlain(const char *text, std::size_t length) {
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
}

void showScreen(const char *text, std::size_t length, bool isFrame, bool kept) {
    if (!outputIsConsole()) {
        writePlain(text, length);
        return;
    }
    // Text still in stdout's buffer belongs before the screen.
    std::fflush(stdout);
    AcquireSRWLockExclusive(&screenLock);
    takeScreen();
    if (ownBuffer != nullptr && !leaving) {
        currentLength = length < sizeof current ? length : sizeof current;
        std::memcpy(current, text, currentLength);
        currentKept = kept;
        draw(isFrame);
        showOwnBuffer();
    }
    ReleaseSRWLockExclusive(&screenLock);
}

long long monotonicNs() {
    static const long long perSecond = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return frequency.QuadPart;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart / perSecond * 1000000000LL +
           now.QuadPart % perSecond * 1000000000LL / perSecond;
}

} // namespace

void consoleClear() {
    showScreen("", 0, false, false);
}

void consoleResize(int columns, int rows) {
    if (!outputIsConsole()) {
        return;
    }
    AcquireSRWLockExclusive(&screenLock);
    takeScreen();
    if (ownBuffer != nullptr && !leaving) {
        sizeOwnBuffer(static_cast<SHORT>(columns), static_cast<SHORT>(rows));
    }
    ReleaseSRWLockExclusive(&screenLock);
}

int consoleWaitKey() {
    std::fflush(stdout);
    if (!inputIsConsole()) {
        const int next = std::fgetc(stdin);
        return next == EOF ? -1 : next;
    }
    // _getch reads one key without echo and leaves the console's input mode as it was; an
    // extended key (arrows, function keys) comes as two codes, and the second is read too.
    // It reads Ctrl+C as the key 3, not as the console's Ctrl+C: that ends the program here as
    // the console's would, after the console is given back.
    inputModeKept = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &userInputMode) != 0;
    const int key = _getch();
    if (key == 0 || key == 0xE0) {
        _getch();
    }
    inputModeKept = false;
    if (key == 3) {
        onControl(CTRL_C_EVENT);
        ExitProcess(STATUS_CONTROL_C_EXIT);
    }
    return key;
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

// A frame is due at its deadline, one interval after the last one's, on a clock that counts in
// well under a millisecond: GetTickCount64 moves in steps of about 15.6 ms, which made every
// frame up to a step late, and pacing from the last frame's time on it gave 21 frames a second.
// A frame late by more than an interval starts the count again, rather than sending a burst to
// catch up. WriteConsoleOutputW returns once the console holds the frame, so nothing queues.
bool consoleFrameDue() {
    static long long nextFrameAt = 0;
    if (!outputIsConsole()) {
        return true;
    }
    const long long now = monotonicNs();
    if (now < nextFrameAt) {
        return false;
    }
    nextFrameAt = now - nextFrameAt < FRAME_INTERVAL_NS ? nextFrameAt + FRAME_INTERVAL_NS
                                                        : now + FRAME_INTERVAL_NS;
    return true;
}
