/* consoledrive VERB PROGRAM.exe [DATA_FOLDER]
 * Runs one of the console programs in a console of its own making and checks, through the
 * console API, what a user of that console sees while the program runs and after it ends.
 *   wirebox          the start panel, p, b, ESC; then the earlier lines and the kept panel
 *   wirebox-close    the start panel, p, the window closed (WM_CLOSE); then the same
 *   wirebox-ctrlc    the start panel, p, Ctrl+C; then the same
 *   twinball         the banner at 49 x 25, the key, the mirror (c), ESC; the console as before
 *   twinball-ctrlc   the mirror, then Ctrl+C; the console as before
 *   twinball-break   the mirror, then Ctrl+Break; the console as before
 *   twinball-cjk     the console in code page 932 (Japanese): the same as twinball, the mirror in
 *                    the ASCII stand-ins of the five block characters
 *   twinball-banner  Ctrl+C typed into the console at the banner; no window, the console as
 *                    before
 *   twinball-banner-break       Ctrl+Break at the banner; the same
 *   twinball-banner-file        the output to a file, Ctrl+C typed at the banner; the same, the
 *                               console's input mode as before, the banner in the file
 *   twinball-banner-file-break  the output to a file, Ctrl+Break at the banner; the same
 *   twinball-banner-file-event  the output to a file, Ctrl+C sent to the console as an event
 *                               (GenerateConsoleCtrlEvent) at the banner, which the program's
 *                               control handler takes as it takes Ctrl+Break; the same
 * DATA_FOLDER holds wirebox-panel-start.txt and twinball-banner.txt, the texts as the programs
 * write them (tests\data by default, for a run from the repository's root).
 * The console: 100 x 300 characters with a window of 100 x 30, as a console with scrollback
 * is, and a few lines of the driver's own above the cursor. Keys reach the GLUT window as
 * WM_CHAR, the key twinball waits for reaches the console's input, Ctrl+C comes from
 * GenerateConsoleCtrlEvent; what the console shows is read from the screen buffer active at
 * each moment (CONOUT$ opened anew).
 * The driver runs with a timer of 1 ms (timeBeginPeriod): Windows' default of 15.6 ms would
 * make each of its Sleep(1) a sixtieth of a second, too coarse to see the pictures go by.
 * Under a pseudoconsole (Windows Terminal) the terminal keeps its own size, so the 49 x 25 is
 * not checked there, and said so.
 * Prints PASS or FAIL for each check, FAIL with what was expected and what was seen, then
 * "N passed, N failed"; exit status 0 when every check passed, 1 otherwise.
 */
#include <windows.h>
#include <shellapi.h>
#include <timeapi.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

/* The console the program is started in. */
#define BUFFER_COLUMNS 100
#define BUFFER_ROWS 300
#define WINDOW_ROWS 30
static const char *const EARLIER_LINES[] = {
    "consoledrive: an earlier line, the first of three",
    "consoledrive: another earlier line, the second",
    "consoledrive: the last earlier line, above the cursor",
};
#define EARLIER_COUNT ((int)(sizeof EARLIER_LINES / sizeof EARLIER_LINES[0]))

static const wchar_t WIREBOX_TITLE[] = L"Vantu goes OpenGL";
static const wchar_t TWINBALL_TITLE[] = L"conHopsel [toggle (r)ed,(c)onsole,(b)all]";

/* twinball's mirror: a picture of 7 rows by 11 columns drawn in these five characters. */
static const wchar_t BLOCK_GLYPHS[] = {0x2588, 0x2591, 0x2593, 0x2584, 0x2580};
/* In an East Asian code page, where conhost draws those two cells wide: their ASCII stand-ins,
 * in the same order. */
static const wchar_t STAND_INS[] = {L'#', L':', L'%', L'_', L'"'};
static const wchar_t *BLOCKS = BLOCK_GLYPHS;
#define BALL_ROWS 7
#define BALL_COLUMNS 11

/* Milliseconds. A first start under Wine takes seconds; a window or screen that is due comes
 * well within these. */
#define START_TIME 30000
#define SHOW_TIME 10000
#define END_TIME 10000
#define POLL_TIME 50

/* ----- the report ----- */

static HANDLE report = INVALID_HANDLE_VALUE;
/* Where standard output was a console, the report is held and written into the console the
 * driver was started from once it is back in it. */
static BOOL reportHeld = FALSE;
static char *held = NULL;
static size_t heldLength = 0;
static DWORD startConsole[16]; /* the processes on that console, to attach to again */
static DWORD startConsoleCount = 0;
static int passed = 0, failed = 0;
static char why[16384];
static BOOL wine = FALSE;
static BOOL pseudoconsole = FALSE; /* the driver's console is a pseudoconsole */
static BOOL skipped = FALSE;       /* a run that cannot be made here, said so */

static void emit(const char *text, size_t length) {
    if (reportHeld) {
        char *grown = realloc(held, heldLength + length);
        if (grown != NULL) {
            memcpy(grown + heldLength, text, length);
            held = grown;
            heldLength += length;
        }
    } else {
        DWORD written = 0;
        WriteFile(report, text, (DWORD)length, &written, NULL);
    }
}

static void say(const char *format, ...) {
    char line[4096];
    va_list args;
    va_start(args, format);
    const int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0) {
        emit(line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
    }
}

/* because: one more line of the reason a check failed, printed below it. */
static void because(const char *format, ...) {
    const size_t used = strlen(why);
    if (used + 8 >= sizeof why) {
        return;
    }
    memcpy(why + used, "    ", 4);
    va_list args;
    va_start(args, format);
    vsnprintf(why + used + 4, sizeof why - used - 5, format, args);
    va_end(args);
    const size_t end = strlen(why);
    why[end] = '\n';
    why[end + 1] = '\0';
}

static void verdict(BOOL ok, const char *format, ...) {
    char name[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(name, sizeof name, format, args);
    va_end(args);
    if (ok) {
        say("PASS: %s\n", name);
        passed++;
    } else {
        say("FAIL: %s\n", name);
        emit(why, strlen(why));
        failed++;
    }
    why[0] = '\0';
}

/* A text of the console in UTF-8, quoted, for the report. */
static const char *quoted(const wchar_t *text, char *out, size_t size) {
    out[0] = '"';
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, out + 1, (int)size - 3, NULL, NULL);
    const int end = n > 0 ? n : 1;
    out[end] = '"';
    out[end + 1] = '\0';
    return out;
}

/* ----- texts: rows of a screen, trailing blanks cut ----- */

typedef struct {
    int count;
    wchar_t **line;
} Lines;

static void addLine(Lines *lines, const wchar_t *text, size_t length) {
    while (length > 0 && (text[length - 1] == L' ' || text[length - 1] == 0)) {
        length--;
    }
    wchar_t **grown = realloc(lines->line, (size_t)(lines->count + 1) * sizeof *grown);
    wchar_t *copy = malloc((length + 1) * sizeof *copy);
    if (grown == NULL || copy == NULL) {
        fprintf(stderr, "consoledrive: out of memory\n");
        ExitProcess(1);
    }
    wmemcpy(copy, text, length);
    copy[length] = 0;
    grown[lines->count++] = copy;
    lines->line = grown;
}

static void freeLines(Lines *lines) {
    for (int i = 0; i < lines->count; i++) {
        free(lines->line[i]);
    }
    free(lines->line);
    lines->count = 0;
    lines->line = NULL;
}

/* The text as a console shows it from its top-left corner: the programs break lines with
 * "\n\r", so a line ends at each "\n" and a "\r" only goes back to its start. */
static void linesOfText(const wchar_t *text, Lines *lines) {
    wchar_t row[1024];
    size_t length = 0;
    for (;; text++) {
        if (*text == L'\n' || *text == 0) {
            addLine(lines, row, length);
            length = 0;
            if (*text == 0) {
                return;
            }
        } else if (*text != L'\r' && length < sizeof row / sizeof row[0]) {
            row[length++] = *text;
        }
    }
}

/* Replaces the first `from` in the lines with `to`; false when no line holds it. */
static BOOL replaceIn(Lines *lines, const wchar_t *from, const wchar_t *to) {
    for (int i = 0; i < lines->count; i++) {
        const wchar_t *at = wcsstr(lines->line[i], from);
        if (at == NULL) {
            continue;
        }
        const size_t head = (size_t)(at - lines->line[i]), tail = wcslen(at + wcslen(from));
        wchar_t *changed = malloc((head + wcslen(to) + tail + 1) * sizeof *changed);
        if (changed == NULL) {
            return FALSE;
        }
        wmemcpy(changed, lines->line[i], head);
        wmemcpy(changed + head, to, wcslen(to));
        wmemcpy(changed + head + wcslen(to), at + wcslen(from), tail + 1);
        free(lines->line[i]);
        lines->line[i] = changed;
        return TRUE;
    }
    return FALSE;
}

static BOOL readText(const wchar_t *folder, const wchar_t *name, Lines *lines) {
    wchar_t path[MAX_PATH * 2];
    swprintf(path, sizeof path / sizeof path[0], L"%ls\\%ls", folder, name);
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    char bytes[8192];
    DWORD length = 0;
    const BOOL read = file != INVALID_HANDLE_VALUE &&
                      ReadFile(file, bytes, (DWORD)(sizeof bytes - 1), &length, NULL);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    if (!read) {
        char shown[1024];
        say("consoledrive: cannot read %s (error %lu)\n", quoted(path, shown, sizeof shown),
            (unsigned long)GetLastError());
        return FALSE;
    }
    wchar_t text[8192];
    const int n = MultiByteToWideChar(CP_UTF8, 0, bytes, (int)length, text, 8191);
    text[n > 0 ? n : 0] = 0;
    linesOfText(text, lines);
    return TRUE;
}

/* ----- the console as the console API gives it ----- */

typedef struct {
    CONSOLE_SCREEN_BUFFER_INFO info;
    CONSOLE_CURSOR_INFO cursor;
    DWORD outputMode;
    Lines rows; /* of the window, or of the whole buffer */
    DWORD error;
} View;

static void freeView(View *view) {
    freeLines(&view->rows);
    memset(view, 0, sizeof *view);
}

static HANDLE original = INVALID_HANDLE_VALUE; /* the buffer that was active at the start */
static HANDLE input = INVALID_HANDLE_VALUE;

static HANDLE openActive(void) {
    return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       NULL, OPEN_EXISTING, 0, NULL);
}

/* readView: the buffer's state and the text of its window (or of all of it). */
static BOOL readView(HANDLE output, BOOL wholeBuffer, View *view) {
    freeView(view);
    if (!GetConsoleScreenBufferInfo(output, &view->info) ||
        !GetConsoleMode(output, &view->outputMode)) {
        view->error = GetLastError();
        return FALSE;
    }
    SMALL_RECT region = view->info.srWindow;
    if (wholeBuffer) {
        region.Left = 0;
        region.Top = 0;
        region.Right = (SHORT)(view->info.dwSize.X - 1);
        region.Bottom = (SHORT)(view->info.dwSize.Y - 1);
    }
    const int columns = region.Right - region.Left + 1;
    const int rows = region.Bottom - region.Top + 1;
    /* The window (100 x 30 at most here) is read in one call, so that a screen drawn meanwhile
     * is seen whole or not at all; a whole buffer in parts, as the call's buffer is bounded. */
    const int part = columns > 0 && 4000 / columns > 0 ? 4000 / columns : 1;
    CHAR_INFO *cells = malloc((size_t)columns * (size_t)part * sizeof *cells);
    wchar_t *row = malloc((size_t)columns * sizeof *row);
    BOOL ok = cells != NULL && row != NULL;
    for (int top = 0; ok && top < rows; top += part) {
        const int count = rows - top < part ? rows - top : part;
        SMALL_RECT piece = region;
        piece.Top = (SHORT)(region.Top + top);
        piece.Bottom = (SHORT)(piece.Top + count - 1);
        COORD size;
        size.X = (SHORT)columns;
        size.Y = (SHORT)count;
        COORD origin = {0, 0};
        if (!ReadConsoleOutputW(output, cells, size, origin, &piece)) {
            view->error = GetLastError();
            ok = FALSE;
            break;
        }
        for (int r = 0; r < count; r++) {
            for (int c = 0; c < columns; c++) {
                row[c] = cells[r * columns + c].Char.UnicodeChar;
            }
            addLine(&view->rows, row, (size_t)columns);
        }
    }
    free(cells);
    free(row);
    /* The cursor after the text: a program hides it before it draws a frame, so a read of the
     * cursor taken first, and then a frame drawn before the text is read, would pair a frame
     * with the cursor of the screen before it. */
    if (ok && !GetConsoleCursorInfo(output, &view->cursor)) {
        view->error = GetLastError();
        ok = FALSE;
    }
    return ok;
}

/* activeView: what the console shows now: the window of the buffer active at this moment. */
static BOOL activeView(View *view) {
    HANDLE active = openActive();
    if (active == INVALID_HANDLE_VALUE) {
        freeView(view);
        view->error = GetLastError();
        return FALSE;
    }
    const BOOL ok = readView(active, FALSE, view);
    CloseHandle(active);
    return ok;
}

/* The console's state that a program may change and must give back. */
typedef struct {
    View buffer; /* the whole buffer */
    DWORD inputMode;
    UINT inputCodePage, outputCodePage;
} State;

static BOOL readState(HANDLE output, State *state) {
    state->inputCodePage = GetConsoleCP();
    state->outputCodePage = GetConsoleOutputCP();
    return readView(output, TRUE, &state->buffer) && GetConsoleMode(input, &state->inputMode);
}

static State before;

/* viewShows: the rows of the view are the expected lines from row `first` on, every other row
 * blank; the first row that differs is reported. */
static BOOL viewShows(const View *view, const Lines *expected, int first, const char *what) {
    char a[1200], b[1200];
    BOOL same = TRUE;
    if (first + expected->count > view->rows.count) {
        because("%s: %d rows, the text needs %d", what, view->rows.count, first + expected->count);
        same = FALSE;
    }
    for (int r = 0; r < view->rows.count; r++) {
        const wchar_t *want =
            r >= first && r < first + expected->count ? expected->line[r - first] : L"";
        if (wcscmp(view->rows.line[r], want) != 0) {
            because("%s, row %d:", what, r);
            because("  expected %s", quoted(want, a, sizeof a));
            because("  seen     %s", quoted(view->rows.line[r], b, sizeof b));
            return FALSE;
        }
    }
    return same;
}

static void sayView(const View *view, const char *what) {
    char text[1200];
    because("%s: buffer %d x %d, window %d %d %d %d, cursor %d %d%s", what, view->info.dwSize.X,
            view->info.dwSize.Y, view->info.srWindow.Left, view->info.srWindow.Top,
            view->info.srWindow.Right, view->info.srWindow.Bottom, view->info.dwCursorPosition.X,
            view->info.dwCursorPosition.Y, view->cursor.bVisible ? "" : " (invisible)");
    int last = view->rows.count;
    while (last > 0 && view->rows.line[last - 1][0] == 0) {
        last--;
    }
    for (int r = 0; r < last && r < 40; r++) {
        because("  %2d %s", r, quoted(view->rows.line[r], text, sizeof text));
    }
}

/* ----- the program ----- */

static PROCESS_INFORMATION child;
static BOOL childStarted = FALSE;
/* Where set, the program's standard output goes to this file, as with "> file". */
static wchar_t outputFile[MAX_PATH + 32] = L"";

static BOOL startProgram(const wchar_t *path) {
    /* The program's standard handles are the console's, as cmd hands them on: the driver's own
     * may be a pipe to whoever runs it. */
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, NULL, TRUE};
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, NULL);
    HANDLE out =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherited, OPEN_EXISTING, 0, NULL);
    HANDLE file = outputFile[0] == 0 ? out
                                     : CreateFileW(outputFile, GENERIC_WRITE, FILE_SHARE_READ,
                                                   &inherited, CREATE_ALWAYS, 0, NULL);
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = file;
    startup.hStdError = out;
    wchar_t commandLine[MAX_PATH * 2 + 3];
    swprintf(commandLine, sizeof commandLine / sizeof commandLine[0], L"\"%ls\"", path);
    childStarted =
        in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && file != INVALID_HANDLE_VALUE &&
        CreateProcessW(path, commandLine, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &child);
    if (!childStarted) {
        because("CreateProcess failed: error %lu", (unsigned long)GetLastError());
    }
    CloseHandle(in);
    CloseHandle(out);
    if (file != out) {
        CloseHandle(file);
    }
    return childStarted;
}

static BOOL running(void) {
    return childStarted && WaitForSingleObject(child.hProcess, 0) == WAIT_TIMEOUT;
}

static DWORD exitStatus(void) {
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    return status;
}

static void becauseEnded(void) {
    if (!running()) {
        because("the program has ended, exit status %lu (0x%08lX)", (unsigned long)exitStatus(),
                (unsigned long)exitStatus());
    }
}

/* The program's visible top-level window with exactly this title. */
static HWND programWindow(const wchar_t *title) {
    for (HWND window = FindWindowW(NULL, title); window != NULL;
         window = FindWindowExW(NULL, window, NULL, title)) {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (process == child.dwProcessId && IsWindowVisible(window)) {
            return window;
        }
    }
    return NULL;
}

static HWND window = NULL;

static BOOL windowOpens(const wchar_t *title, DWORD limit) {
    char shown[256];
    const ULONGLONG deadline = GetTickCount64() + limit;
    while ((window = programWindow(title)) == NULL) {
        if (GetTickCount64() >= deadline || !running()) {
            because("no visible window %s of the program after %lu ms",
                    quoted(title, shown, sizeof shown), (unsigned long)limit);
            becauseEnded();
            return FALSE;
        }
        Sleep(POLL_TIME);
    }
    return TRUE;
}

static void windowKey(wchar_t key) {
    PostMessageW(window, WM_CHAR, (WPARAM)key, 0);
}

/* A key press and its release, written into the console's input. */
static BOOL consoleKeyPress(wchar_t character, WORD virtualKey, DWORD controlKeys) {
    INPUT_RECORD press[2];
    memset(press, 0, sizeof press);
    press[0].EventType = KEY_EVENT;
    press[0].Event.KeyEvent.bKeyDown = TRUE;
    press[0].Event.KeyEvent.wRepeatCount = 1;
    press[0].Event.KeyEvent.wVirtualKeyCode = virtualKey;
    press[0].Event.KeyEvent.wVirtualScanCode = (WORD)MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
    press[0].Event.KeyEvent.uChar.UnicodeChar = character;
    press[0].Event.KeyEvent.dwControlKeyState = controlKeys;
    press[1] = press[0];
    press[1].Event.KeyEvent.bKeyDown = FALSE;
    DWORD written = 0;
    return WriteConsoleInputW(input, press, 2, &written) && written == 2;
}

static BOOL consoleKey(wchar_t key) {
    return consoleKeyPress(key, (WORD)towupper(key), 0);
}

static BOOL endsWithin(DWORD limit) {
    return !childStarted || WaitForSingleObject(child.hProcess, limit) == WAIT_OBJECT_0;
}

/* Whatever a failed check left running ends with the driver. */
static void endProgram(void) {
    if (running()) {
        TerminateProcess(child.hProcess, 1);
        WaitForSingleObject(child.hProcess, 5000);
        say("    (the program was still running; the driver ended it)\n");
    }
}

/* ----- the buffer that was active before, while the program runs ----- */

/* Every read of the screen while the program runs also reads the buffer that was active
 * before through the handle kept since: it must stay as it was. */
static BOOL watching = FALSE;
static int watchedReads = 0;
static char watchFault[4096];

static BOOL heldUntouched(void) {
    View now;
    memset(&now, 0, sizeof now);
    const BOOL read = readView(original, TRUE, &now);
    const View *was = &before.buffer;
    BOOL same = read;
    if (!read) {
        because("the buffer active before cannot be read: error %lu", (unsigned long)now.error);
    } else if (now.info.dwSize.X != was->info.dwSize.X || now.info.dwSize.Y != was->info.dwSize.Y ||
               now.info.dwCursorPosition.X != was->info.dwCursorPosition.X ||
               now.info.dwCursorPosition.Y != was->info.dwCursorPosition.Y) {
        because("the buffer active before: expected %d x %d, cursor %d %d; seen %d x %d, "
                "cursor %d %d",
                was->info.dwSize.X, was->info.dwSize.Y, was->info.dwCursorPosition.X,
                was->info.dwCursorPosition.Y, now.info.dwSize.X, now.info.dwSize.Y,
                now.info.dwCursorPosition.X, now.info.dwCursorPosition.Y);
        same = FALSE;
    } else {
        same = viewShows(&now, &was->rows, 0, "the buffer active before");
    }
    freeView(&now);
    return same;
}

static void watch(void) {
    if (!watching || watchFault[0] != '\0') {
        return;
    }
    watchedReads++;
    const size_t used = strlen(why);
    if (!heldUntouched()) {
        snprintf(watchFault, sizeof watchFault, "%s", why + used);
    }
    why[used] = '\0';
}

/* screenShows: within the time, the console shows the expected lines from its window's top
 * row (every other row blank); on failure, what it showed last. */
static BOOL screenShows(const Lines *expected, DWORD limit, View *view) {
    const ULONGLONG deadline = GetTickCount64() + limit;
    for (;;) {
        watch();
        const size_t used = strlen(why);
        if (activeView(view) && viewShows(view, expected, 0, "the console")) {
            why[used] = '\0';
            return TRUE;
        }
        if (GetTickCount64() >= deadline || !running()) {
            if (view->rows.count == 0) {
                because("the active buffer cannot be read: error %lu", (unsigned long)view->error);
            } else {
                sayView(view, "the console showed");
            }
            becauseEnded();
            return FALSE;
        }
        why[used] = '\0';
        Sleep(POLL_TIME);
    }
}

/* ----- the console of the driver's own ----- */

static BOOL WINAPI onControl(DWORD event) {
    /* Ctrl+C is for the program; the driver lives on to look at the console afterwards. */
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

static BOOL setUpConsole(void) {
    FreeConsole();
    if (!AllocConsole()) {
        because("AllocConsole failed: error %lu", (unsigned long)GetLastError());
        return FALSE;
    }
    /* A driver started with Ctrl+C ignored would hand that on to the program. */
    SetConsoleCtrlHandler(NULL, FALSE);
    SetConsoleCtrlHandler(onControl, TRUE);
    original = openActive();
    input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        NULL, OPEN_EXISTING, 0, NULL);
    if (original == INVALID_HANDLE_VALUE || input == INVALID_HANDLE_VALUE) {
        because("CONOUT$ or CONIN$ cannot be opened: error %lu", (unsigned long)GetLastError());
        return FALSE;
    }
    /* The window must fit inside the buffer at every step: narrow it first. */
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(original, &info)) {
        because("the new console's screen buffer cannot be read: error %lu",
                (unsigned long)GetLastError());
        return FALSE;
    }
    SMALL_RECT small = {0, 0, 0, 0};
    small.Right = (SHORT)(min(info.srWindow.Right - info.srWindow.Left + 1, BUFFER_COLUMNS) - 1);
    small.Bottom = (SHORT)(min(info.srWindow.Bottom - info.srWindow.Top + 1, WINDOW_ROWS) - 1);
    const COORD size = {BUFFER_COLUMNS, BUFFER_ROWS};
    const SMALL_RECT full = {0, 0, BUFFER_COLUMNS - 1, WINDOW_ROWS - 1};
    if (!SetConsoleWindowInfo(original, TRUE, &small) ||
        !SetConsoleScreenBufferSize(original, size) ||
        !SetConsoleWindowInfo(original, TRUE, &full)) {
        const DWORD error = GetLastError();
        const COORD largest = GetLargestConsoleWindowSize(original);
        because("the console cannot be made %d x %d with a window of %d x %d: error %lu "
                "(largest window %d x %d)",
                BUFFER_COLUMNS, BUFFER_ROWS, BUFFER_COLUMNS, WINDOW_ROWS, (unsigned long)error,
                largest.X, largest.Y);
        return FALSE;
    }
    for (int i = 0; i < EARLIER_COUNT; i++) {
        wchar_t line[200];
        swprintf(line, sizeof line / sizeof line[0], L"%hs\r\n", EARLIER_LINES[i]);
        DWORD written = 0;
        WriteConsoleW(original, line, (DWORD)wcslen(line), &written, NULL);
    }
    FlushConsoleInputBuffer(input);
    if (BLOCKS == STAND_INS && !SetConsoleOutputCP(932)) {
        because("the console's output code page cannot be made 932: error %lu",
                (unsigned long)GetLastError());
        return FALSE;
    }
    if (!readState(original, &before)) {
        because("the console's state cannot be read: error %lu", (unsigned long)GetLastError());
        return FALSE;
    }
    return TRUE;
}

/* ----- afterwards ----- */

/* sameBufferActive: the buffer active now is the one kept from the start: a character written
 * into the active buffer shows through the kept handle. Only once the program has ended, as
 * it changes a cell for a moment. */
static BOOL sameBufferActive(void) {
    HANDLE active = openActive();
    const COORD corner = {BUFFER_COLUMNS - 1, BUFFER_ROWS - 1};
    const wchar_t mark = 0x00A4;
    wchar_t saved = L' ', seen = L' ';
    DWORD n = 0;
    BOOL same = FALSE;
    if (active == INVALID_HANDLE_VALUE) {
        because("CONOUT$ cannot be opened: error %lu", (unsigned long)GetLastError());
        return FALSE;
    }
    if (ReadConsoleOutputCharacterW(active, &saved, 1, corner, &n) && n == 1 &&
        WriteConsoleOutputCharacterW(active, &mark, 1, corner, &n) && n == 1) {
        same = ReadConsoleOutputCharacterW(original, &seen, 1, corner, &n) && seen == mark;
        WriteConsoleOutputCharacterW(active, &saved, 1, corner, &n);
    }
    if (!same) {
        View now;
        memset(&now, 0, sizeof now);
        readView(active, FALSE, &now);
        because("expected the buffer active before (100 x 300) to be active again; it is not");
        sayView(&now, "the active buffer");
        freeView(&now);
    }
    CloseHandle(active);
    return same;
}

typedef enum { SAME_SIZES, SAME_WINDOW_SIZE, SAME_CURSOR, SAME_MODES, SAME_CODE_PAGES } Aspect;

/* sameAs: one aspect of the console's state now against the state before. */
static BOOL sameAs(const State *now, Aspect aspect) {
    const CONSOLE_SCREEN_BUFFER_INFO *a = &before.buffer.info, *b = &now->buffer.info;
    const CONSOLE_CURSOR_INFO *ca = &before.buffer.cursor, *cb = &now->buffer.cursor;
    BOOL same = TRUE;
    switch (aspect) {
    case SAME_SIZES:
        same = a->dwSize.X == b->dwSize.X && a->dwSize.Y == b->dwSize.Y &&
               a->srWindow.Left == b->srWindow.Left && a->srWindow.Top == b->srWindow.Top &&
               a->srWindow.Right == b->srWindow.Right && a->srWindow.Bottom == b->srWindow.Bottom;
        if (!same) {
            because("expected buffer %d x %d, window %d %d %d %d", a->dwSize.X, a->dwSize.Y,
                    a->srWindow.Left, a->srWindow.Top, a->srWindow.Right, a->srWindow.Bottom);
            because("seen     buffer %d x %d, window %d %d %d %d", b->dwSize.X, b->dwSize.Y,
                    b->srWindow.Left, b->srWindow.Top, b->srWindow.Right, b->srWindow.Bottom);
        }
        break;
    case SAME_WINDOW_SIZE:
        same = a->dwSize.X == b->dwSize.X && a->dwSize.Y == b->dwSize.Y &&
               a->srWindow.Right - a->srWindow.Left == b->srWindow.Right - b->srWindow.Left &&
               a->srWindow.Bottom - a->srWindow.Top == b->srWindow.Bottom - b->srWindow.Top;
        if (!same) {
            because("expected buffer %d x %d, window %d x %d", a->dwSize.X, a->dwSize.Y,
                    a->srWindow.Right - a->srWindow.Left + 1,
                    a->srWindow.Bottom - a->srWindow.Top + 1);
            because("seen     buffer %d x %d, window %d x %d", b->dwSize.X, b->dwSize.Y,
                    b->srWindow.Right - b->srWindow.Left + 1,
                    b->srWindow.Bottom - b->srWindow.Top + 1);
        }
        break;
    case SAME_CURSOR:
        same = ca->bVisible == cb->bVisible && ca->dwSize == cb->dwSize;
        if (!same) {
            because("expected the cursor %s, %lu%% of a cell",
                    ca->bVisible ? "visible" : "invisible", (unsigned long)ca->dwSize);
            because("seen     the cursor %s, %lu%% of a cell",
                    cb->bVisible ? "visible" : "invisible", (unsigned long)cb->dwSize);
        }
        break;
    case SAME_MODES:
        same = before.buffer.outputMode == now->buffer.outputMode &&
               before.inputMode == now->inputMode && a->wAttributes == b->wAttributes;
        if (!same) {
            because("expected output mode 0x%04lX, input mode 0x%04lX, attributes 0x%04X",
                    (unsigned long)before.buffer.outputMode, (unsigned long)before.inputMode,
                    a->wAttributes);
            because("seen     output mode 0x%04lX, input mode 0x%04lX, attributes 0x%04X",
                    (unsigned long)now->buffer.outputMode, (unsigned long)now->inputMode,
                    b->wAttributes);
        }
        break;
    case SAME_CODE_PAGES:
        same = before.inputCodePage == now->inputCodePage &&
               before.outputCodePage == now->outputCodePage;
        if (!same) {
            because("expected input code page %u, output code page %u", before.inputCodePage,
                    before.outputCodePage);
            because("seen     input code page %u, output code page %u", now->inputCodePage,
                    now->outputCodePage);
        }
        break;
    }
    return same;
}

static BOOL stateNow(State *now) {
    HANDLE active = openActive();
    const BOOL ok = active != INVALID_HANDLE_VALUE && readState(active, now);
    if (!ok) {
        because("the console's state cannot be read: error %lu", (unsigned long)GetLastError());
    }
    if (active != INVALID_HANDLE_VALUE) {
        CloseHandle(active);
    }
    return ok;
}

static void watchVerdict(const char *program) {
    if (watchFault[0] != '\0') {
        const size_t used = strlen(why);
        snprintf(why + used, sizeof why - used, "%s", watchFault);
    }
    verdict(watchFault[0] == '\0',
            "%s: while it runs, the buffer that was active before stays as it was (%d reads)",
            program, watchedReads);
    watching = FALSE;
}

/* After a program ended: the buffer that was active before is active again, and the console's
 * state now, in *now; FALSE where it cannot be read. */
static BOOL stateAfter(const char *p, State *now) {
    verdict(sameBufferActive(), "%s: the buffer that was active before is active again", p);
    memset(now, 0, sizeof *now);
    if (!stateNow(now)) {
        verdict(FALSE, "%s: the console's state", p);
        return FALSE;
    }
    return TRUE;
}

/* wirebox, after it ended: the earlier lines, the panel once as plain text, the cursor on a
 * line of its own below it; the console's settings as before. */
static void wireboxAfter(const Lines *panel) {
    const char *p = "wirebox, afterwards";
    State now;
    if (!stateAfter(p, &now)) {
        return;
    }
    verdict(sameAs(&now, SAME_WINDOW_SIZE), "%s: the same buffer size and window size", p);
    verdict(sameAs(&now, SAME_CURSOR), "%s: the same cursor visibility and size", p);
    verdict(sameAs(&now, SAME_MODES), "%s: the same output and input modes and text attributes", p);
    verdict(sameAs(&now, SAME_CODE_PAGES), "%s: the same input and output code pages", p);
    Lines expected = {0, NULL};
    const int cursorRow = before.buffer.info.dwCursorPosition.Y;
    for (int r = 0; r < cursorRow; r++) {
        addLine(&expected, before.buffer.rows.line[r], wcslen(before.buffer.rows.line[r]));
    }
    for (int r = 0; r < panel->count; r++) {
        addLine(&expected, panel->line[r], wcslen(panel->line[r]));
    }
    const BOOL text = viewShows(&now.buffer, &expected, 0, "the buffer");
    if (!text) {
        sayView(&now.buffer, "the buffer holds");
    }
    verdict(text,
            "%s: the earlier lines unchanged, below them the last panel once, "
            "its empty first line included, nothing else",
            p);
    COORD want;
    want.X = 0;
    want.Y = (SHORT)(cursorRow + panel->count);
    const COORD seen = now.buffer.info.dwCursorPosition;
    if (seen.X != want.X || seen.Y != want.Y) {
        because("expected the cursor at column %d of row %d", want.X, want.Y);
        because("seen     the cursor at column %d of row %d", seen.X, seen.Y);
    }
    verdict(seen.X == want.X && seen.Y == want.Y,
            "%s: the cursor at the start of a line of its own after the panel", p);
    freeView(&now.buffer);
    freeLines(&expected);
}

/* twinball, after it ended: the console exactly as before. */
static void twinballAfter(const char *p) {
    State now;
    if (!stateAfter(p, &now)) {
        return;
    }
    verdict(sameAs(&now, SAME_SIZES), "%s: the same buffer size and window", p);
    const COORD a = before.buffer.info.dwCursorPosition, b = now.buffer.info.dwCursorPosition;
    const BOOL cursor = sameAs(&now, SAME_CURSOR) && a.X == b.X && a.Y == b.Y;
    if (a.X != b.X || a.Y != b.Y) {
        because("expected the cursor at %d %d, seen at %d %d", a.X, a.Y, b.X, b.Y);
    }
    verdict(cursor, "%s: the same cursor position, visibility and size", p);
    verdict(sameAs(&now, SAME_MODES), "%s: the same output and input modes and text attributes", p);
    verdict(sameAs(&now, SAME_CODE_PAGES), "%s: the same input and output code pages", p);
    const BOOL text = viewShows(&now.buffer, &before.buffer.rows, 0, "the buffer");
    verdict(text, "%s: the same text, nothing of the program's screens left", p);
    freeView(&now.buffer);
}

/* ----- wirebox ----- */

static BOOL wireboxStarts(const wchar_t *program, const Lines *start) {
    View view;
    memset(&view, 0, sizeof view);
    verdict(startProgram(program), "wirebox: started in the console, which it inherits");
    if (!childStarted) {
        return FALSE;
    }
    watching = TRUE;
    verdict(windowOpens(WIREBOX_TITLE, START_TIME), "wirebox: its window \"Vantu goes OpenGL\"");
    const BOOL shown = screenShows(start, SHOW_TIME, &view);
    verdict(shown, "wirebox: while it runs, the console shows the start panel from its "
                   "top-left corner");
    /* The buffer kept from the start still holds the earlier lines while the console shows the
     * panel from its first row: the active buffer is another one. */
    const BOOL own = shown && heldUntouched();
    if (!shown) {
        because("the start panel was not shown");
    }
    verdict(own, "wirebox: that is a screen buffer of its own, not the one active before");
    freeView(&view);
    return window != NULL;
}

/* How a run ends. */
typedef enum { BY_ESC, BY_CLOSE, BY_CTRL_C, BY_CTRL_BREAK, BY_CTRL_C_KEY } WayOut;
/* How a run at the banner ends: Ctrl+C typed into the console's input, Ctrl+Break, or Ctrl+C
 * sent as a console event. */
typedef enum { TYPED_CTRL_C, SENT_CTRL_BREAK, SENT_CTRL_C } BannerWayOut;

/* The status Windows gives a process that its default control handler ends; Wine's handler
 * ends it with 0. */
static BOOL controlStatus(DWORD status) {
    return status == STATUS_CONTROL_C_EXIT || (wine && status == 0);
}

/* Ctrl+C or Ctrl+Break to every process of the console (the driver's own handler takes them
 * for itself): the program must end within 5 s, with the status of a process so ended. */
static void controlEnds(DWORD event, const char *program) {
    const char *name = event == CTRL_C_EVENT ? "Ctrl+C" : "Ctrl+Break";
    const ULONGLONG sent = GetTickCount64();
    BOOL generated = GenerateConsoleCtrlEvent(event, 0);
    if (!generated) {
        because("GenerateConsoleCtrlEvent failed: error %lu", (unsigned long)GetLastError());
    }
    /* Wine starts the control handler's thread from inside a Unix signal handler, and now and
     * then that thread never runs: under Wine the event is sent again, up to twice. */
    int sentAgain = 0;
    while (wine && generated && sentAgain < 2 && !endsWithin(2000)) {
        generated = GenerateConsoleCtrlEvent(event, 0);
        sentAgain++;
    }
    if (sentAgain > 0) {
        say("    (under Wine, %s sent %d more time%s)\n", name, sentAgain,
            sentAgain == 1 ? "" : "s");
    }
    const BOOL ended = generated && endsWithin(5000);
    if (generated && !ended) {
        because("still running 5 s after %s", name);
    }
    const DWORD status = exitStatus();
    if (ended && !controlStatus(status)) {
        because("exit status 0x%08lX, expected STATUS_CONTROL_C_EXIT (0xC000013A)",
                (unsigned long)status);
    }
    verdict(ended && controlStatus(status), "%s: %s ends it (in %lu ms, exit status 0x%08lX%s)",
            program, name, (unsigned long)(GetTickCount64() - sent), (unsigned long)status,
            status == STATUS_CONTROL_C_EXIT ? ", STATUS_CONTROL_C_EXIT"
            : wine && status == 0           ? ", as Wine's default control handler ends a process"
                                            : "");
}

/* ESC in the program's window: it must end with exit status 0. */
static void escapeEnds(const char *program) {
    windowKey(27);
    const BOOL ended = endsWithin(END_TIME);
    if (!ended) {
        because("still running %d s after ESC", END_TIME / 1000);
    } else if (exitStatus() != 0) {
        because("exit status %lu (0x%08lX), expected 0", (unsigned long)exitStatus(),
                (unsigned long)exitStatus());
    }
    verdict(ended && exitStatus() == 0, "%s: ESC ends it with exit status 0", program);
}

static void wireboxRun(const wchar_t *program, const wchar_t *data, WayOut way) {
    const BOOL closeWindow = way == BY_CLOSE;
    Lines start = {0, NULL}, orthographic = {0, NULL}, culling = {0, NULL};
    if (!readText(data, L"wirebox-panel-start.txt", &start) ||
        !readText(data, L"wirebox-panel-start.txt", &orthographic) ||
        !readText(data, L"wirebox-panel-start.txt", &culling) ||
        !replaceIn(&orthographic, L"Persp.(ON)/Orth.", L"Persp./Orth.(ON)") ||
        !replaceIn(&culling, L"Persp.(ON)/Orth.", L"Persp./Orth.(ON)") ||
        !replaceIn(&culling, L"Culling (OFF)", L"Culling (ON)")) {
        verdict(FALSE, "wirebox: the start panel read from wirebox-panel-start.txt, with its "
                       "projection and culling lines");
        return;
    }
    View view;
    memset(&view, 0, sizeof view);
    const Lines *last = &start;
    if (wireboxStarts(program, &start)) {
        windowKey(L'p');
        verdict(screenShows(&orthographic, SHOW_TIME, &view),
                "wirebox: p replaces the panel with the one of \"Persp./Orth.(ON)\"");
        last = &orthographic;
        if (!closeWindow) {
            windowKey(L'b');
            verdict(screenShows(&culling, SHOW_TIME, &view),
                    "wirebox: b makes the culling line end in \"(ON)\"");
            last = &culling;
        }
        watch();
        watchVerdict("wirebox");
        if (way == BY_CTRL_C) {
            controlEnds(CTRL_C_EVENT, "wirebox");
        } else if (closeWindow) {
            PostMessageW(window, WM_CLOSE, 0, 0);
            const BOOL ended = endsWithin(END_TIME);
            if (!ended) {
                because("still running %d s after WM_CLOSE", END_TIME / 1000);
            }
            verdict(ended, "wirebox: closing its window (WM_CLOSE) ends it (exit status %lu)",
                    (unsigned long)exitStatus());
        } else {
            escapeEnds("wirebox");
        }
    }
    endProgram();
    if (childStarted) {
        wireboxAfter(last);
    }
    freeView(&view);
    freeLines(&start);
    freeLines(&orthographic);
    freeLines(&culling);
}

/* ----- twinball ----- */

/* ballIn: the view holds one picture of the ball and nothing else: 7 x 11 cells, drawn in the
 * five block characters, all five of them in it. A cell holding `ignored` counts as blank. */
static BOOL ballIn(const View *view, wchar_t ignored) {
    int top = -1, bottom = -1, left = 1 << 30, right = -1;
    BOOL found[5] = {FALSE, FALSE, FALSE, FALSE, FALSE};
    for (int r = 0; r < view->rows.count; r++) {
        for (int c = 0; view->rows.line[r][c] != 0; c++) {
            const wchar_t cell = view->rows.line[r][c];
            if (cell == L' ' || cell == ignored) {
                continue;
            }
            const wchar_t *block = wmemchr(BLOCKS, cell, 5);
            if (block == NULL) {
                because("row %d, column %d holds U+%04X, which is none of the five picture "
                        "characters",
                        r, c, (unsigned)cell);
                return FALSE;
            }
            found[block - BLOCKS] = TRUE;
            top = top < 0 ? r : top;
            bottom = r;
            left = c < left ? c : left;
            right = c > right ? c : right;
        }
    }
    if (top < 0) {
        because("the console is blank");
        return FALSE;
    }
    for (int i = 0; i < 5; i++) {
        if (!found[i]) {
            because("no U+%04X in the picture", (unsigned)BLOCKS[i]);
            return FALSE;
        }
    }
    if (bottom - top + 1 != BALL_ROWS || right - left + 1 != BALL_COLUMNS) {
        because("a picture of %d x %d cells, expected %d x %d", bottom - top + 1, right - left + 1,
                BALL_ROWS, BALL_COLUMNS);
        return FALSE;
    }
    return TRUE;
}

static BOOL ballShows(DWORD limit, View *view) {
    const ULONGLONG deadline = GetTickCount64() + limit;
    for (;;) {
        watch();
        const size_t used = strlen(why);
        if (activeView(view) && ballIn(view, 0)) {
            why[used] = '\0';
            return TRUE;
        }
        if (GetTickCount64() >= deadline || !running()) {
            sayView(view, "the console showed");
            becauseEnded();
            return FALSE;
        }
        why[used] = '\0';
        Sleep(POLL_TIME);
    }
}

/* Every read for two seconds shows the ball whole: never a blank console or a part of a
 * picture between two pictures. */
static void everyReadWhole(void) {
    View view;
    memset(&view, 0, sizeof view);
    int reads = 0;
    BOOL whole = TRUE;
    const ULONGLONG end = GetTickCount64() + 2000;
    while (whole && GetTickCount64() < end) {
        whole = activeView(&view) && ballIn(&view, 0);
        reads++;
        Sleep(1);
    }
    if (!whole) {
        sayView(&view, "read");
    }
    verdict(whole,
            "twinball: the mirror never shows a blank or half-drawn console "
            "(%d reads in 2 s)",
            reads);
    freeView(&view);
}

/* The pictures a second: a mark put in the top-left cell, which every picture covers, is
 * gone once the next picture is drawn. */
static void picturesASecond(void) {
    HANDLE active = openActive();
    const COORD corner = {0, 0};
    const wchar_t mark = 0x00A4;
    int pictures = 0;
    DWORD n = 0;
    wchar_t covered = L' ', seen = L' ';
    const ULONGLONG start = GetTickCount64();
    ReadConsoleOutputCharacterW(active, &covered, 1, corner, &n);
    WriteConsoleOutputCharacterW(active, &mark, 1, corner, &n);
    while (GetTickCount64() - start < 3000) {
        if (ReadConsoleOutputCharacterW(active, &seen, 1, corner, &n) && seen != mark) {
            pictures++;
            covered = seen;
            WriteConsoleOutputCharacterW(active, &mark, 1, corner, &n);
        }
        Sleep(1);
    }
    /* The mark is not left where no picture has covered it since. */
    if (ReadConsoleOutputCharacterW(active, &seen, 1, corner, &n) && seen == mark) {
        WriteConsoleOutputCharacterW(active, &covered, 1, corner, &n);
    }
    const double rate = pictures * 1000.0 / (double)(GetTickCount64() - start);
    /* 30 a second, paced by a deadline per frame: a clock of 15.6 ms steps, or pacing from
     * the last frame's time on it, gives fewer. */
    const BOOL paced = rate >= 25.0 && rate <= 31.0;
    if (!paced) {
        because("expected between 25 and 31 pictures a second, seen %.1f", rate);
    }
    verdict(paced, "twinball: the mirror drawn about 30 times a second (%.1f a second seen)", rate);
    CloseHandle(active);
}

static BOOL twinballMirror(const wchar_t *program, const Lines *banner, BOOL full) {
    View view;
    memset(&view, 0, sizeof view);
    BOOL mirrored = FALSE;
    verdict(startProgram(program), "twinball: started in the console, which it inherits");
    if (!childStarted) {
        return FALSE;
    }
    watching = TRUE;
    BOOL shown = screenShows(banner, START_TIME, &view);
    const SMALL_RECT *w = &view.info.srWindow;
    const BOOL sized = view.rows.count > 0 && view.info.dwSize.X == 49 &&
                       view.info.dwSize.Y == 25 && w->Left == 0 && w->Top == 0 && w->Right == 48 &&
                       w->Bottom == 24;
    if (pseudoconsole) {
        /* The terminal behind a pseudoconsole keeps the size of its tab or window. */
        say("SKIP: twinball: the console 49 x 25: under a pseudoconsole the terminal keeps its "
            "own size\n");
        verdict(shown, "twinball: before its window opens, the console shows the banner");
    } else {
        if (shown && !sized) {
            sayView(&view, "the console");
        }
        verdict(shown && sized, "twinball: before its window opens, the console is 49 x 25, "
                                "buffer and window, and shows the banner");
    }
    const BOOL own = shown && heldUntouched();
    if (!shown) {
        because("the banner was not shown");
    }
    verdict(own, "twinball: that is a screen buffer of its own, not the one active before");
    if (!shown) {
        return FALSE;
    }
    if (full) {
        Sleep(2000);
        const HWND early = programWindow(TWINBALL_TITLE);
        if (early != NULL) {
            because("its window is open before any key");
        }
        becauseEnded();
        verdict(early == NULL && running(),
                "twinball: it waits for a key in the console, with no window, for 2 s");
    }
    verdict(consoleKey(L'k'), "twinball: a key written into the console's input");
    if (!windowOpens(TWINBALL_TITLE, SHOW_TIME)) {
        verdict(FALSE, "twinball: the key opens its window");
        return FALSE;
    }
    verdict(TRUE, "twinball: the key opens its window");
    if (full) {
        Lines none = {0, NULL};
        verdict(screenShows(&none, SHOW_TIME, &view),
                "twinball: once the window is open, the console is empty");
    }
    windowKey(L'c');
    mirrored = ballShows(SHOW_TIME, &view);
    verdict(mirrored, BLOCKS == STAND_INS
                          ? "twinball: c shows the ball in the console, in the ASCII stand-ins "
                            "of code page 932"
                          : "twinball: c shows the ball in the console, in block characters");
    if (mirrored && full) {
        if (view.cursor.bVisible) {
            because("the cursor is visible (%lu%% of a cell) at column %d of row %d",
                    (unsigned long)view.cursor.dwSize, view.info.dwCursorPosition.X,
                    view.info.dwCursorPosition.Y);
        }
        verdict(!view.cursor.bVisible, "twinball: the cursor invisible while the mirror runs");
        everyReadWhole();
        picturesASecond();
    }
    freeView(&view);
    return mirrored;
}

/* The key wait has begun once the console's input mode is no longer the one before: _getch
 * turns it off while it waits. */
static BOOL keyWaitBegins(DWORD limit) {
    const ULONGLONG deadline = GetTickCount64() + limit;
    for (;;) {
        DWORD mode = 0;
        if (GetConsoleMode(input, &mode) && mode != before.inputMode) {
            return TRUE;
        }
        if (GetTickCount64() >= deadline || !running()) {
            because("the console's input mode stayed 0x%04lX", (unsigned long)before.inputMode);
            becauseEnded();
            return FALSE;
        }
        Sleep(POLL_TIME);
    }
}

/* The file the program's output went to holds the banner's first line of text. */
static void bannerInFile(const Lines *banner) {
    char bytes[4096];
    wchar_t text[4096];
    DWORD n = 0;
    HANDLE file = CreateFileW(outputFile, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, 0, NULL);
    const BOOL read =
        file != INVALID_HANDLE_VALUE && ReadFile(file, bytes, sizeof bytes - 1, &n, NULL);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
    }
    const int length = read ? MultiByteToWideChar(437, 0, bytes, (int)n, text, 4095) : 0;
    text[length > 0 ? length : 0] = 0;
    const wchar_t *first = L"";
    for (int i = 0; i < banner->count && first[0] == 0; i++) {
        first = banner->line[i];
    }
    const BOOL found = read && first[0] != 0 && wcsstr(text, first) != NULL;
    if (!found) {
        char shown[1200];
        because("the file holds %lu bytes; no %s in them", (unsigned long)n,
                quoted(first, shown, sizeof shown));
    }
    verdict(found, "twinball: the banner went to the file");
}

/* At the banner, before any key: Ctrl+C typed (a key event with the character 3, which the key
 * wait reads as a key), Ctrl+Break, or Ctrl+C sent as a console event, with the program's output
 * on the console or in a file. The program ends as Ctrl+C ends it, and its window never opens. */
static void twinballAtBanner(const wchar_t *program, const Lines *banner, BannerWayOut way,
                             BOOL toFile) {
    View view;
    memset(&view, 0, sizeof view);
    outputFile[0] = 0;
    if (toFile) {
        wchar_t folder[MAX_PATH];
        const DWORD length = GetTempPathW(MAX_PATH, folder);
        swprintf(outputFile, sizeof outputFile / sizeof outputFile[0], L"%lsconsoledrive-%lu.txt",
                 length > 0 && length < MAX_PATH ? folder : L"",
                 (unsigned long)GetCurrentProcessId());
    }
    verdict(startProgram(program), toFile ? "twinball: started with its output to a file"
                                          : "twinball: started in the console, which it inherits");
    if (!childStarted) {
        return;
    }
    BOOL waiting = FALSE;
    if (toFile) {
        waiting = keyWaitBegins(START_TIME);
        verdict(waiting, "twinball: it waits for a key in the console (its input mode changed)");
    } else {
        waiting = screenShows(banner, START_TIME, &view);
        verdict(waiting, "twinball: the banner");
    }
    freeView(&view);
    if (!waiting) {
        return;
    }
    const char *name = way == TYPED_CTRL_C      ? "Ctrl+C typed"
                       : way == SENT_CTRL_BREAK ? "Ctrl+Break"
                                                : "Ctrl+C sent as a console event";
    if (way == TYPED_CTRL_C) {
        verdict(consoleKeyPress(3, 'C', LEFT_CTRL_PRESSED),
                "twinball: Ctrl+C written into the console's input at the banner");
        const BOOL ended = endsWithin(5000);
        const DWORD status = exitStatus();
        if (!ended) {
            because("still running 5 s after Ctrl+C");
        } else if (!controlStatus(status)) {
            because("exit status 0x%08lX, expected STATUS_CONTROL_C_EXIT (0xC000013A)",
                    (unsigned long)status);
        }
        verdict(ended && controlStatus(status),
                "twinball: Ctrl+C at the banner ends it (status 0x%08lX)", (unsigned long)status);
    } else {
        controlEnds(way == SENT_CTRL_BREAK ? CTRL_BREAK_EVENT : CTRL_C_EVENT, "twinball");
    }
    say("    (%s at the banner, the output %s)\n", name, toFile ? "to a file" : "on the console");
    const HWND opened = programWindow(TWINBALL_TITLE);
    verdict(opened == NULL, "twinball: its window never opened");
    if (toFile) {
        bannerInFile(banner);
    }
}

static void twinballRun(const wchar_t *program, const wchar_t *data, WayOut way,
                        BannerWayOut atBanner, BOOL toFile) {
    const BOOL breaks =
        way == BY_CTRL_BREAK || (way == BY_CTRL_C_KEY && atBanner == SENT_CTRL_BREAK);
    if (breaks && wine) {
        /* Wine 8's console sends Ctrl+C alone; GenerateConsoleCtrlEvent fails for Ctrl+Break. */
        say("SKIP: twinball, Ctrl+Break: Wine sends no Ctrl+Break; this run is for Windows\n");
        skipped = TRUE;
        return;
    }
    Lines banner = {0, NULL};
    if (!readText(data, L"twinball-banner.txt", &banner)) {
        verdict(FALSE, "twinball: the banner read from twinball-banner.txt");
        return;
    }
    const BOOL control = way == BY_CTRL_C || way == BY_CTRL_BREAK;
    if (way == BY_CTRL_C_KEY) {
        twinballAtBanner(program, &banner, atBanner, toFile);
    } else if (twinballMirror(program, &banner, !control)) {
        watch();
        watchVerdict("twinball");
        if (control) {
            controlEnds(way == BY_CTRL_C ? CTRL_C_EVENT : CTRL_BREAK_EVENT, "twinball");
        } else {
            escapeEnds("twinball");
        }
    }
    endProgram();
    if (childStarted) {
        twinballAfter(way == BY_CTRL_C       ? "twinball, after Ctrl+C"
                      : way == BY_CTRL_BREAK ? "twinball, after Ctrl+Break"
                      : way == BY_CTRL_C_KEY ? "twinball, after the banner"
                                             : "twinball, afterwards");
    }
    if (outputFile[0] != 0) {
        DeleteFileW(outputFile);
        outputFile[0] = 0;
    }
    freeLines(&banner);
}

/* ----- the driver ----- */

/* The report goes where standard output went; where that was a console, into that console
 * again once the driver has left its own. */
static void setUpReport(void) {
    report = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    reportHeld = report == INVALID_HANDLE_VALUE || report == NULL || GetConsoleMode(report, &mode);
    if (reportHeld) {
        startConsoleCount = GetConsoleProcessList(startConsole, 16);
        startConsoleCount = startConsoleCount <= 16 ? startConsoleCount : 16;
    }
    /* The program inherits the console handles the driver gives it, and none of the driver's
     * own standard handles. */
    const DWORD standard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; i++) {
        HANDLE handle = GetStdHandle(standard[i]);
        if (handle != INVALID_HANDLE_VALUE && handle != NULL) {
            SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
        }
    }
}

static void writeHeldReport(void) {
    if (!reportHeld || held == NULL) {
        return;
    }
    FreeConsole();
    BOOL attached = AttachConsole(ATTACH_PARENT_PROCESS);
    for (DWORD i = 0; !attached && i < startConsoleCount; i++) {
        attached = startConsole[i] != GetCurrentProcessId() && AttachConsole(startConsole[i]);
    }
    if (!attached) {
        return;
    }
    HANDLE out = openActive();
    const int length = MultiByteToWideChar(CP_UTF8, 0, held, (int)heldLength, NULL, 0);
    wchar_t *text = malloc((size_t)(length + 1) * sizeof *text);
    if (out != INVALID_HANDLE_VALUE && text != NULL) {
        MultiByteToWideChar(CP_UTF8, 0, held, (int)heldLength, text, length);
        DWORD written = 0;
        WriteConsoleW(out, text, (DWORD)length, &written, NULL);
    }
    free(text);
}

/* A pseudoconsole's host gives GetConsoleWindow a hidden window of a class of its own. */
static BOOL underPseudoconsole(void) {
    const HWND console = GetConsoleWindow();
    wchar_t name[32] = L"";
    return console != NULL && GetClassNameW(console, name, 32) > 0 &&
           wcscmp(name, L"PseudoConsoleWindow") == 0;
}

static BOOL underWine(void) {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != NULL && GetProcAddress(ntdll, "wine_get_version") != NULL;
}

int main(void) {
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    setUpReport();
    const wchar_t *verbs[] = {L"wirebox",
                              L"wirebox-close",
                              L"wirebox-ctrlc",
                              L"twinball",
                              L"twinball-ctrlc",
                              L"twinball-break",
                              L"twinball-banner",
                              L"twinball-banner-break",
                              L"twinball-banner-file",
                              L"twinball-banner-file-break",
                              L"twinball-banner-file-event",
                              L"twinball-cjk"};
    const int verbCount = (int)(sizeof verbs / sizeof verbs[0]);
    int verb = -1;
    for (int i = 0; argv != NULL && argc >= 3 && i < verbCount; i++) {
        if (wcscmp(argv[1], verbs[i]) == 0) {
            verb = i;
        }
    }
    if (verb < 0 || argc > 4) {
        say("usage: consoledrive wirebox|wirebox-close|wirebox-ctrlc|twinball|twinball-ctrlc|"
            "twinball-break|twinball-banner|twinball-banner-break|twinball-banner-file|"
            "twinball-banner-file-break|twinball-banner-file-event|twinball-cjk PROGRAM.exe "
            "[DATA_FOLDER]\n");
        return 1;
    }
    const wchar_t *program = argv[2];
    const wchar_t *data = argc == 4 ? argv[3] : L"tests\\data";
    wine = underWine();
    if (verb == verbCount - 1) {
        BLOCKS = STAND_INS;
    }
    timeBeginPeriod(1);
    {
        char shown[1200];
        say("consoledrive %ls: %s%s\n", verbs[verb], quoted(program, shown, sizeof shown),
            wine ? " (under Wine)" : "");
    }
    const BOOL ready = setUpConsole();
    pseudoconsole = underPseudoconsole();
    verdict(ready, "a console of its own, %d x %d with a window of %d x %d, %d lines written",
            BUFFER_COLUMNS, BUFFER_ROWS, BUFFER_COLUMNS, WINDOW_ROWS, EARLIER_COUNT);
    if (ready) {
        const CONSOLE_SCREEN_BUFFER_INFO *info = &before.buffer.info;
        say("    before: buffer %d x %d, window %d %d %d %d, cursor %d %d (%s, %lu%%), output "
            "mode 0x%04lX, input mode 0x%04lX, code pages %u in, %u out\n",
            info->dwSize.X, info->dwSize.Y, info->srWindow.Left, info->srWindow.Top,
            info->srWindow.Right, info->srWindow.Bottom, info->dwCursorPosition.X,
            info->dwCursorPosition.Y, before.buffer.cursor.bVisible ? "visible" : "invisible",
            (unsigned long)before.buffer.cursor.dwSize, (unsigned long)before.buffer.outputMode,
            (unsigned long)before.inputMode, before.inputCodePage, before.outputCodePage);
        if (wine) {
            /* Wine hands the Unix DISPLAY into the Windows environment; freeglut would take it
             * for a display name, which it never sees on Windows. */
            SetEnvironmentVariableW(L"DISPLAY", NULL);
        }
        switch (verb) {
        case 0: wireboxRun(program, data, BY_ESC); break;
        case 1: wireboxRun(program, data, BY_CLOSE); break;
        case 2: wireboxRun(program, data, BY_CTRL_C); break;
        case 3: twinballRun(program, data, BY_ESC, TYPED_CTRL_C, FALSE); break;
        case 4: twinballRun(program, data, BY_CTRL_C, TYPED_CTRL_C, FALSE); break;
        case 5: twinballRun(program, data, BY_CTRL_BREAK, TYPED_CTRL_C, FALSE); break;
        case 6: twinballRun(program, data, BY_CTRL_C_KEY, TYPED_CTRL_C, FALSE); break;
        case 7: twinballRun(program, data, BY_CTRL_C_KEY, SENT_CTRL_BREAK, FALSE); break;
        case 8: twinballRun(program, data, BY_CTRL_C_KEY, TYPED_CTRL_C, TRUE); break;
        case 9: twinballRun(program, data, BY_CTRL_C_KEY, SENT_CTRL_BREAK, TRUE); break;
        case 10: twinballRun(program, data, BY_CTRL_C_KEY, SENT_CTRL_C, TRUE); break;
        default: twinballRun(program, data, BY_ESC, TYPED_CTRL_C, FALSE); break;
        }
    }
    timeEndPeriod(1);
    say("%d passed, %d failed\n", passed, failed);
    writeHeldReport();
    return failed == 0 && (passed > 0 || skipped) ? 0 : 1;
}
