// The console on Windows: the console API, no command interpreter started.
//
// The program draws apart from the user's screen, as a full-screen program on a terminal draws
// on the alternate screen, from its first screen to every way out, by one of three routes:
// - a screen buffer of its own (conhost, Wine's console): the user's buffer, with its size,
//   window, scrollback and cursor, stays untouched behind it, and a size asked for (twinball's
//   49 x 25) is given to the program's buffer alone. Every screen is one WriteConsoleOutputW of
//   the whole buffer, blanks included, so there is never a clear for the console to paint
//   before the text.
// - the terminal's own sequences, under a pseudoconsole (Windows Terminal and every other
//   ConPTY host): there the active buffer is only conhost's copy of the terminal's screen, a
//   buffer of the program's own is drawn into the terminal's main screen, and the switch back
//   repaints the user's screen from conhost's cells. So the console is put in virtual terminal
//   mode and takes the sequences the POSIX form writes (posix_io.h): the alternate screen,
//   synchronized output, the cursor hidden over the mirror, every mode put back at the end.
// - the user's own buffer, drawn over in place, where the console gives no buffer of the
//   program's own: the screens are seen, though they stay in the user's buffer afterwards.
// On every way out the user's screen comes back, and a kept panel is written there: at exit
// (ESC, the GLUT window closed), from the control handler (Ctrl+C, Ctrl+Break, the console
// window closed; in place from the key wait on) and from the unhandled-exception filter (a
// crash), which then lets the crash go on. The C runtime ends a program in three more ways that
// no exception filter sees, each with a hook of its own that gives the console back and then
// lets the end go on as it would have: abort() (a SIGABRT handler), std::terminate (a terminate
// handler) and an invalid parameter to a C runtime function (an invalid parameter handler).
// The key wait's input mode is put back as well.
//
// The console calls used, and what each does here:
//   GetConsoleMode                 tells a console from a file or a pipe (it fails for those)
//   GetConsoleWindow               under a pseudoconsole, a hidden window of its own class
//   CreateFileW("CONOUT$")         the buffer active now: the user's, to make active again
//   CreateConsoleScreenBuffer      the program's own buffer
//   SetConsoleActiveScreenBuffer   shows the program's buffer, and at the end the user's
//   GetConsoleScreenBufferInfo     a buffer's size and window, read for every screen
//   SetConsoleWindowInfo           the part of a buffer the console window shows
//   SetConsoleScreenBufferSize     a buffer's size in cells
//   WriteConsoleOutputW            a whole screen of cells at once
//   SetConsoleCursorPosition       the cursor behind a screen's last character
//   SetConsoleCursorInfo           the cursor hidden while an animation runs
//   SetConsoleMode                 virtual terminal mode, and the input mode after the key wait
//   WriteConsoleW                  the sequences, and the kept panel, as text
//   GetConsoleOutputCP             an East Asian code page, where the block characters are
//                                  drawn two cells wide
//   SetConsoleCtrlHandler          Ctrl+C, Ctrl+Break and closing the console
//   SetUnhandledExceptionFilter    a crash
//   signal(SIGABRT), std::set_terminate, _set_invalid_parameter_handler
//                                  the C runtime's own ends: abort(), std::terminate, an
//                                  invalid parameter
// Copyright The Small OpenGL lessons authors. MIT licence: see LICENSE.
#include "console.h"
// The sequences the terminal form writes, taken from its list rather than written again.
#include "posix_io.h"
#include "screen.h"

#include <windows.h>

#include <atomic>
#include <conio.h>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>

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

enum Route { NO_ROUTE, OWN_BUFFER, SEQUENCES, USER_BUFFER };
Route route = NO_ROUTE;

HANDLE userBuffer = nullptr;
HANDLE ownBuffer = nullptr;
bool screenTaken = false;
bool ownBufferShown = false;
// The program's buffer as last sized or read: its size, its window, its cells' attributes.
CONSOLE_SCREEN_BUFFER_INFO ownInfo = {};
bool cursorHidden = false;
CHAR_INFO cells[MAX_COLUMNS * MAX_ROWS];
// Where the last screen's text ended, in the cells.
int endRow = 0;
int endColumn = 0;

// The sequence route: the output mode to put back, whether the alternate screen is on, and
// one screen's sequences (every cell and a few sequences a row).
DWORD userOutputMode = 0;
bool outputModeChanged = false;
bool alternateScreen = false;
wchar_t sequences[MAX_ROWS * (MAX_COLUMNS + 16) + 256];

// The user's cursor, hidden over the mirror where the screens are drawn on the user's buffer.
CONSOLE_CURSOR_INFO userCursor = {};

// Whether the console's code page draws the block characters two cells wide: read for each
// screen, since the user may change it in the meantime (chcp).
bool standIns = false;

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

LPTOP_LEVEL_EXCEPTION_FILTER earlierFilter = nullptr;
using AbortHandler = void(__cdecl *)(int);
AbortHandler earlierAbortHandler = SIG_DFL;
std::terminate_handler earlierTerminate = nullptr;
_invalid_parameter_handler earlierInvalidParameter = nullptr;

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

// Whether the console is a pseudoconsole, whose host turns it into a terminal's output. Its
// host gives GetConsoleWindow a window that is never shown, of a class of its own; conhost
// gives its own window (ConsoleWindowClass), and Wine's console its own (WineConsoleClass,
// its pseudoconsole too). A pseudoconsole without that window takes the screen-buffer route.
bool underPseudoconsole() {
#ifdef CONSOLE_SEQUENCES_ALWAYS
    // The checks' build of the programs, which tests the sequence route in any console.
    return true;
#else
    const HWND window = GetConsoleWindow();
    wchar_t name[32] = L"";
    return window != nullptr && GetClassNameW(window, name, 32) > 0 &&
           std::wcscmp(name, L"PseudoConsoleWindow") == 0;
#endif
}

// Japanese, Simplified Chinese, Korean and Traditional Chinese: conhost draws the block
// characters two cells wide in these code pages.
bool eastAsianCodePage() {
    const UINT page = GetConsoleOutputCP();
    return page == 932 || page == 936 || page == 949 || page == 950;
}

wchar_t wideCharacter(unsigned char code) {
    if (standIns) {
        return static_cast<wchar_t>(static_cast<unsigned char>(blockStandIn(code)));
    }
    const char32_t glyph = blockGlyph(code);
    return static_cast<wchar_t>(glyph != 0 ? glyph : code);
}

void writeText(const wchar_t *text, std::size_t length) {
    DWORD written = 0;
    WriteConsoleW(userBuffer, text, static_cast<DWORD>(length), &written, nullptr);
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
std::size_t append(std::size_t at, const char *ascii);

// Every way out: the user's screen back, with the kept panel below its earlier lines. After a
// crash the lock may be held by the very thread that crashed, so there it is not waited for.
void giveBack(bool wait) {
    if (consoleBack) {
        return;
    }
    const bool locked = wait ? (AcquireSRWLockExclusive(&screenLock), true)
                             : TryAcquireSRWLockExclusive(&screenLock) != 0;
    if (!leaving.exchange(true)) {
        if (route == OWN_BUFFER && ownBufferShown) {
            SetConsoleActiveScreenBuffer(userBuffer);
            writeKeptPanel();
        } else if (route == SEQUENCES) {
            // The console's cursor after the alternate screen is left: shown over the last
            // frame, it would stand there for a moment.
            if (alternateScreen) {
                writeText(sequences, append(0, LEAVE_SCREEN));
            }
            if (cursorHidden) {
                SetConsoleCursorInfo(userBuffer, &userCursor);
            }
            if (alternateScreen) {
                writeKeptPanel();
            }
            if (outputModeChanged) {
                SetConsoleMode(userBuffer, userOutputMode);
            }
        } else if (route == USER_BUFFER) {
            if (cursorHidden) {
                SetConsoleCursorInfo(userBuffer, &userCursor);
            }
            writeKeptPanel();
        }
    }
    if (inputModeKept) {
        SetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), userInputMode);
    }
    consoleBack = true;
    if (locked) {
        ReleaseSRWLockExclusive(&screenLock);
    }
}

void leaveScreen() {
    giveBack(true);
}

// Ctrl+C, Ctrl+Break, the console window closed: the console is given back, then the handler
// that was there before (Windows' own, which ends the process) does what it would have done.
BOOL WINAPI onControl(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) {
        leaveScreen();
    }
    return FALSE;
}

// A crash: the console is given back, then the crash goes on as it would have (the filter that
// was there before, or Windows' own report and the exception's exit status).
LONG WINAPI onCrash(EXCEPTION_POINTERS *exception) {
    giveBack(false);
    return earlierFilter != nullptr ? earlierFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

// abort(): the C runtime raises SIGABRT, with the default action put back before it calls
// this. Once it returns, abort() goes on as it would have: its message, and its end (status 3,
// or a fast fail where the runtime asks for a crash report, as the Universal C Runtime does).
// A handler of the program's own that was there before runs next.
void __cdecl onAbortSignal(int signalNumber) {
    giveBack(false);
    if (earlierAbortHandler != SIG_DFL && earlierAbortHandler != SIG_IGN &&
        earlierAbortHandler != SIG_ERR) {
        earlierAbortHandler(signalNumber);
    }
}

// std::terminate (an exception that nothing catches, one thrown out of a noexcept function):
// the console given back, then the handler there was before (the C++ runtime's own says why and
// calls abort(), whose handler above then finds the console back already).
[[noreturn]] void onTerminate() {
    giveBack(false);
    if (earlierTerminate != nullptr) {
        earlierTerminate();
    }
    std::abort();
}

// The C runtime's own handling of an invalid parameter where no handler is set, as a function
// to call: the Universal C Runtime's ends the program with a fast fail (_invoke_watson), which
// no filter or handler sees. MinGW's headers declare none: there it is looked up in the runtime
// the program uses.
using RuntimeDefault = void(__cdecl *)();
RuntimeDefault runtimeDefault() {
#ifdef _MSC_VER
    return _invalid_parameter_noinfo;
#else
#ifdef _UCRT
    const HMODULE runtime = GetModuleHandleW(L"ucrtbase.dll");
#else
    const HMODULE runtime = GetModuleHandleW(L"msvcrt.dll");
#endif
    const FARPROC found =
        runtime != nullptr ? GetProcAddress(runtime, "_invalid_parameter_noinfo") : nullptr;
    return reinterpret_cast<RuntimeDefault>(reinterpret_cast<void (*)()>(found));
#endif
}

// An invalid parameter to a C runtime function. A handler that was there before is called as
// it is: MinGW's start-up sets one that does nothing, so that the function returns its error
// and the program goes on, with its console; one that ends the program by abort(), exit() or an
// exception gives the console back on those ways. Where there was none, the console is given
// back, and then the runtime does what it would have done without this handler.
void __cdecl onInvalidParameter(const wchar_t *expression, const wchar_t *function,
                                const wchar_t *file, unsigned int line, std::uintptr_t reserved) {
    if (earlierInvalidParameter != nullptr) {
        earlierInvalidParameter(expression, function, file, line, reserved);
        return;
    }
    const RuntimeDefault runtimeOwn = runtimeDefault();
    if (runtimeOwn != nullptr) {
        giveBack(false);
        _set_invalid_parameter_handler(nullptr);
        runtimeOwn();
    }
}

// The ways out, in place once the console is changed: at the key wait or at the first screen.
void holdConsole() {
    static bool held = false;
    if (held) {
        return;
    }
    held = true;
    std::atexit(leaveScreen);
    SetConsoleCtrlHandler(onControl, TRUE);
    earlierFilter = SetUnhandledExceptionFilter(onCrash);
    earlierAbortHandler = std::signal(SIGABRT, onAbortSignal);
    earlierTerminate = std::set_terminate(onTerminate);
    earlierInvalidParameter = _set_invalid_parameter_handler(onInvalidParameter);
    // A stack overflow leaves the filter only what this keeps in reserve.
    ULONG reserve = 64 * 1024;
    SetThreadStackGuarantee(&reserve);
}

// The sequence route, where virtual terminal mode can be had: the mode the console had is kept
// to be put back.
bool takeSequences() {
    if (!GetConsoleMode(userBuffer, &userOutputMode)) {
        return false;
    }
    outputModeChanged = SetConsoleMode(userBuffer, userOutputMode | ENABLE_PROCESSED_OUTPUT |
                                                       ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    return outputModeChanged;
}

// At the first screen: the user's buffer (the one active now) is kept aside, and the route
// chosen. Under a pseudoconsole the sequences; elsewhere the program's own buffer, to be shown
// once it holds its first screen; where the console gives none, the user's buffer.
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
    holdConsole();
    GetConsoleCursorInfo(userBuffer, &userCursor);
    if (underPseudoconsole() && takeSequences()) {
        route = SEQUENCES;
        return;
    }
    ownBuffer =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (ownBuffer == INVALID_HANDLE_VALUE) {
        ownBuffer = nullptr;
        route = USER_BUFFER;
        return;
    }
    route = OWN_BUFFER;
    // As large as the user's window, so that it has no scrollback of its own.
    sizeOwnBuffer(static_cast<SHORT>(user.srWindow.Right - user.srWindow.Left + 1),
                  static_cast<SHORT>(user.srWindow.Bottom - user.srWindow.Top + 1));
}

// The program's buffer shown, once it holds a whole screen: never empty before its first one.
// Where the console will not show it, the screens go to the user's buffer.
void showOwnBuffer() {
    if (route != OWN_BUFFER || ownBufferShown) {
        return;
    }
    ownBufferShown = SetConsoleActiveScreenBuffer(ownBuffer) != 0;
    if (!ownBufferShown) {
        CloseHandle(ownBuffer);
        ownBuffer = nullptr;
        route = USER_BUFFER;
    }
}

void showCursor(HANDLE buffer, bool visible) {
    CONSOLE_CURSOR_INFO cursor;
    if (cursorHidden != visible || !GetConsoleCursorInfo(buffer, &cursor)) {
        return;
    }
    cursor.bVisible = visible ? TRUE : FALSE;
    SetConsoleCursorInfo(buffer, &cursor);
    cursorHidden = !visible;
}

// The current screen laid out on `columns` x `rows` cells of `attributes`, blanks included;
// endRow and endColumn say where its text ended.
void layOut(int columns, int rows, WORD attributes) {
    standIns = eastAsianCodePage();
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
    endRow = row;
    endColumn = column;
}

// A screen on a buffer: the program's own, sized for each screen to the window the console has
// now (the user may have resized it), or the user's, over its window. One write of all the
// cells; then the cursor stands behind the last character, or is hidden while an animation
// runs.
void drawCells(bool isFrame) {
    const HANDLE buffer = route == OWN_BUFFER ? ownBuffer : userBuffer;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(buffer, &info)) {
        return;
    }
    const SMALL_RECT &window = info.srWindow;
    if (route == OWN_BUFFER && (window.Right - window.Left + 1 != info.dwSize.X ||
                                window.Bottom - window.Top + 1 != info.dwSize.Y)) {
        sizeOwnBuffer(static_cast<SHORT>(window.Right - window.Left + 1),
                      static_cast<SHORT>(window.Bottom - window.Top + 1));
        info = ownInfo;
    }
    SMALL_RECT area = route == OWN_BUFFER ? SMALL_RECT{0, 0, static_cast<SHORT>(info.dwSize.X - 1),
                                                       static_cast<SHORT>(info.dwSize.Y - 1)}
                                          : info.srWindow;
    const int columns =
        area.Right - area.Left + 1 < MAX_COLUMNS ? area.Right - area.Left + 1 : MAX_COLUMNS;
    const int rows = area.Bottom - area.Top + 1 < MAX_ROWS ? area.Bottom - area.Top + 1 : MAX_ROWS;
    if (columns <= 0 || rows <= 0) {
        return;
    }
    area.Right = static_cast<SHORT>(area.Left + columns - 1);
    area.Bottom = static_cast<SHORT>(area.Top + rows - 1);
    layOut(columns, rows, info.wAttributes);
    if (isFrame) {
        showCursor(buffer, false);
    }
    WriteConsoleOutputW(buffer, cells, COORD{static_cast<SHORT>(columns), static_cast<SHORT>(rows)},
                        COORD{0, 0}, &area);
    if (!isFrame) {
        // Within the window, where it could not open to the whole buffer: a cursor below it
        // would scroll the screen's first rows out of view.
        const SMALL_RECT &shown = info.srWindow;
        const int column = area.Left + endColumn;
        const int row = area.Top + endRow;
        const COORD end = {static_cast<SHORT>(column < shown.Right ? column : shown.Right),
                           static_cast<SHORT>(row < shown.Bottom ? row : shown.Bottom)};
        SetConsoleCursorPosition(buffer, end);
        showCursor(buffer, true);
    }
}

std::size_t append(std::size_t at, const char *ascii) {
    for (; *ascii != '\0' && at < sizeof sequences / sizeof sequences[0]; ascii++) {
        sequences[at++] = static_cast<wchar_t>(*ascii);
    }
    return at;
}

// A screen in the terminal's sequences, at the terminal's size now, in one write, as on a POSIX
// terminal: synchronized output, the cursor home, each row over the old one with the rest of
// the line erased, then the rest of the screen; the cursor hidden over a frame, and after any
// other screen behind its last character. Rows are cut at the right edge (autowrap is off) and
// those below the bottom row left out, so nothing wraps or scrolls.
void drawSequences(bool isFrame) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(userBuffer, &info)) {
        return;
    }
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    const int height = info.srWindow.Bottom - info.srWindow.Top + 1;
    const int columns = width < MAX_COLUMNS ? width : MAX_COLUMNS;
    const int rows = height < MAX_ROWS ? height : MAX_ROWS;
    if (columns <= 0 || rows <= 0) {
        return;
    }
    layOut(columns, rows, info.wAttributes);
    std::size_t at = 0;
    if (!alternateScreen) {
        at = append(at, ENTER_SCREEN);
        at = append(at, AUTOWRAP_OFF);
        alternateScreen = true;
    }
    at = append(at, SCREEN_BEGIN);
    if (isFrame) {
        at = append(at, CURSOR_HIDDEN);
        // The console's own cursor too, which a console that keeps it apart from the sequences
        // (Wine's) shows again after every write.
        showCursor(userBuffer, false);
    }
    const int last = endRow < rows ? endRow : rows - 1;
    for (int row = 0; row <= last; row++) {
        int filled = columns;
        while (filled > 0 && cells[row * columns + filled - 1].Char.UnicodeChar == L' ') {
            filled--;
        }
        for (int column = 0; column < filled; column++) {
            sequences[at++] = cells[row * columns + column].Char.UnicodeChar;
        }
        at = append(at, ERASE_LINE_REST);
        if (row < last) {
            at = append(at, "\r\n");
        }
    }
    at = append(at, ERASE_BELOW);
    if (!isFrame) {
        char end[32];
        const int column = endColumn < columns ? endColumn : columns - 1;
        std::snprintf(end, sizeof end, "\x1b[%d;%dH", last + 1, column + 1);
        at = append(at, end);
        at = append(at, CURSOR_SHOWN);
    }
    at = append(at, SCREEN_END);
    writeText(sequences, at);
    if (!isFrame) {
        showCursor(userBuffer, true);
    }
}

void draw(bool isFrame) {
    if (route == SEQUENCES) {
        drawSequences(isFrame);
    } else if (route != NO_ROUTE) {
        drawCells(isFrame);
    }
}

// The last panel, as text where the user's cursor is, in the user's own buffer; then a line
// break, so that the prompt begins a line of its own. Where the screens were drawn on the
// user's buffer, the panel is there already, with the cursor behind it.
void writeKeptPanel() {
    if (!currentKept) {
        return;
    }
    static wchar_t text[sizeof current + 2];
    std::size_t length = 0;
    if (route != USER_BUFFER) {
        standIns = eastAsianCodePage();
        for (; length < currentLength; length++) {
            text[length] = wideCharacter(static_cast<unsigned char>(current[length]));
        }
    }
    text[length++] = L'\r';
    text[length++] = L'\n';
    writeText(text, length);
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
    if (route != NO_ROUTE && !leaving) {
        currentLength = length < sizeof current ? length : sizeof current;
        std::memcpy(current, text, currentLength);
        currentKept = kept;
        draw(isFrame);
        if (route == OWN_BUFFER && !ownBufferShown) {
            showOwnBuffer();
            if (route == USER_BUFFER) {
                draw(isFrame);
            }
        }
    }
    ReleaseSRWLockExclusive(&screenLock);
}

long long clockNs() {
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

// The program's buffer alone takes the size. A terminal behind a pseudoconsole keeps its own:
// its host would take the size for its copy of the screen alone, which would then no longer
// match the terminal's.
void consoleResize(int columns, int rows) {
    if (!outputIsConsole()) {
        return;
    }
    AcquireSRWLockExclusive(&screenLock);
    takeScreen();
    if (route == OWN_BUFFER && !leaving) {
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
    // the console's would, after the console is given back. Ctrl+Break and the console closed
    // still come as control events, which put the input mode back as well, even where the
    // output goes to a file and no screen is ever taken.
    holdConsole();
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
// catch up. A console write returns once the console holds the frame, so nothing queues.
bool consoleFrameDue() {
    static long long nextFrameAt = 0;
    if (!outputIsConsole()) {
        return true;
    }
    const long long now = clockNs();
    if (now < nextFrameAt) {
        return false;
    }
    nextFrameAt = now - nextFrameAt < FRAME_INTERVAL_NS ? nextFrameAt + FRAME_INTERVAL_NS
                                                        : now + FRAME_INTERVAL_NS;
    return true;
}
