/* ptyhost RECORD AFTER EARLIER COLUMNS ROWS PROGRAM.exe
 * Runs PROGRAM.exe in a pseudoconsole (CreatePseudoConsole) of COLUMNS x ROWS, as Windows
 * Terminal runs a console program, and records what the pseudoconsole sends to its terminal:
 * RECORD gets a first line "ptyhost COLUMNS ROWS", then one line per read of the output pipe,
 * "SECONDS HEX", for tests/windows/replay.py to feed to a terminal emulator. Keys typed into
 * ptyhost's own console go into the pseudoconsole's input as characters. Ctrl+C: once the file
 * AFTER.ctrl-c exists, Ctrl+C is sent to the processes of the pseudoconsole
 * (GenerateConsoleCtrlEvent), as the pseudoconsole sends it when its terminal sends the
 * character 3. (Here under Wine, the character 3 written into the pseudoconsole's input ended
 * its processes with none of their control handlers' work done.) The lines of the file EARLIER are
 * written into the pseudoconsole first, as a shell's earlier lines. Once the program has ended
 * and the output is read, AFTER gets "status 0x..." with its exit status, then the console's
 * modes and cursor before the program and after it, as "before ..." and "after ..." lines.
 *
 * Wine's pseudoconsole gives a program started in it no standard handles (Windows gives it the
 * console's), so ptyhost starts itself in the pseudoconsole ("ptyhost --inside EARLIER AFTER
 * PROGRAM.exe"), which opens the console's input and output, writes the earlier lines and
 * starts the program with them as its standard handles, as a shell there would.
 */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

static HANDLE fromConsole = INVALID_HANDLE_VALUE; /* the pseudoconsole's output */
static HANDLE toConsole = INVALID_HANDLE_VALUE;   /* its input */
static FILE *record = NULL;
static LARGE_INTEGER frequency, started;

static DWORD WINAPI copyOutput(void *unused) {
    (void)unused;
    static char bytes[1 << 16];
    DWORD n = 0;
    while (ReadFile(fromConsole, bytes, sizeof bytes, &n, NULL) && n > 0) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        fprintf(record, "%.6f ", (double)(now.QuadPart - started.QuadPart) / frequency.QuadPart);
        for (DWORD i = 0; i < n; i++) {
            fprintf(record, "%02x", (unsigned char)bytes[i]);
        }
        fputc('\n', record);
        fflush(record);
    }
    return 0;
}

static DWORD WINAPI copyKeys(void *unused) {
    (void)unused;
    HANDLE keys = GetStdHandle(STD_INPUT_HANDLE);
    SetConsoleMode(keys, 0);
    INPUT_RECORD event;
    DWORD n = 0;
    while (ReadConsoleInputW(keys, &event, 1, &n)) {
        if (n == 1 && event.EventType == KEY_EVENT && event.Event.KeyEvent.bKeyDown &&
            event.Event.KeyEvent.uChar.UnicodeChar != 0) {
            const wchar_t key = event.Event.KeyEvent.uChar.UnicodeChar;
            char utf8[8];
            const int length =
                WideCharToMultiByte(CP_UTF8, 0, &key, 1, utf8, sizeof utf8, NULL, NULL);
            DWORD written = 0;
            WriteFile(toConsole, utf8, (DWORD)length, &written, NULL);
        }
    }
    return 0;
}

/* A Ctrl+C of ptyhost's own console is not the pseudoconsole's. */
static BOOL WINAPI onControl(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

/* The console's input and output modes and its cursor, as a line of STATE. */
static void modes(FILE *state, const char *when, HANDLE in, HANDLE out) {
    DWORD input = 0, output = 0;
    CONSOLE_CURSOR_INFO cursor = {0, FALSE};
    GetConsoleMode(in, &input);
    GetConsoleMode(out, &output);
    GetConsoleCursorInfo(out, &cursor);
    fprintf(state, "%s input mode 0x%04lx, output mode 0x%04lx, cursor %s %lu%%\n", when,
            (unsigned long)input, (unsigned long)output, cursor.bVisible ? "visible" : "hidden",
            (unsigned long)cursor.dwSize);
}

/* Inside, Ctrl+C is the program's: this process lives on to read the console afterwards. A
 * handler, not Ctrl+C ignored, which the program would inherit. */
static BOOL WINAPI onControlInside(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

static int inside(const wchar_t *earlier, const wchar_t *after, const wchar_t *program) {
    SetConsoleCtrlHandler(onControlInside, TRUE);
    wchar_t stateFile[MAX_PATH + 16], trigger[MAX_PATH + 16];
    swprintf(stateFile, MAX_PATH + 16, L"%ls.modes", after);
    swprintf(trigger, MAX_PATH + 16, L"%ls.ctrl-c", after);
    SECURITY_ATTRIBUTES inherited = {sizeof inherited, NULL, TRUE};
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, NULL);
    HANDLE out =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherited, OPEN_EXISTING, 0, NULL);
    FILE *lines = _wfopen(earlier, L"rb");
    char line[512];
    while (lines != NULL && fgets(line, sizeof line, lines) != NULL) {
        line[strcspn(line, "\r\n")] = 0;
        wchar_t wide[520];
        const int length = swprintf(wide, 520, L"%hs\r\n", line);
        DWORD written = 0;
        WriteConsoleW(out, wide, (DWORD)length, &written, NULL);
    }
    if (lines != NULL) {
        fclose(lines);
    }
    /* Wine hands the Unix DISPLAY into the Windows environment; freeglut would take it for a
     * display name, which it never sees on Windows. */
    SetEnvironmentVariableW(L"DISPLAY", NULL);
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = out;
    wchar_t commandLine[MAX_PATH * 2];
    swprintf(commandLine, MAX_PATH * 2, L"\"%ls\"", program);
    FILE *state = _wfopen(stateFile, L"wb");
    if (state == NULL) {
        return 125;
    }
    modes(state, "before", in, out);
    fflush(state);
    PROCESS_INFORMATION child;
    if (!CreateProcessW(program, commandLine, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &child)) {
        return 125;
    }
    while (WaitForSingleObject(child.hProcess, 50) == WAIT_TIMEOUT) {
        if (GetFileAttributesW(trigger) != INVALID_FILE_ATTRIBUTES && DeleteFileW(trigger)) {
            GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        }
    }
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    modes(state, "after", in, out);
    fclose(state);
    return (int)status;
}

int wmain(int argc, wchar_t **argv) {
    if (argc == 5 && wcscmp(argv[1], L"--inside") == 0) {
        return inside(argv[2], argv[3], argv[4]);
    }
    if (argc != 7) {
        fprintf(stderr, "usage: ptyhost RECORD AFTER EARLIER COLUMNS ROWS PROGRAM.exe\n");
        return 2;
    }
    SetConsoleCtrlHandler(onControl, TRUE);
    const COORD size = {(SHORT)_wtoi(argv[4]), (SHORT)_wtoi(argv[5])};
    HANDLE inputRead, outputWrite;
    HPCON console;
    if (!CreatePipe(&inputRead, &toConsole, NULL, 0) ||
        !CreatePipe(&fromConsole, &outputWrite, NULL, 0) ||
        FAILED(CreatePseudoConsole(size, inputRead, outputWrite, 0, &console))) {
        fprintf(stderr, "ptyhost: no pseudoconsole: error %lu\n", (unsigned long)GetLastError());
        return 2;
    }
    record = _wfopen(argv[1], L"wb");
    if (record == NULL) {
        return 2;
    }
    fprintf(record, "ptyhost %d %d\n", size.X, size.Y);
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&started);
    HANDLE reader = CreateThread(NULL, 0, copyOutput, NULL, 0, NULL);
    CreateThread(NULL, 0, copyKeys, NULL, 0, NULL);

    SIZE_T listSize = 0;
    InitializeProcThreadAttributeList(NULL, 1, 0, &listSize);
    STARTUPINFOEXW startup;
    memset(&startup, 0, sizeof startup);
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = malloc(listSize);
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(NULL, self, MAX_PATH);
    static wchar_t commandLine[MAX_PATH * 4];
    wchar_t stateFile[MAX_PATH + 8];
    swprintf(stateFile, MAX_PATH + 8, L"%ls.modes", argv[2]);
    swprintf(commandLine, MAX_PATH * 4, L"\"%ls\" --inside \"%ls\" \"%ls\" \"%ls\"", self, argv[3],
             argv[2], argv[6]);
    PROCESS_INFORMATION child;
    if (startup.lpAttributeList == NULL ||
        !InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &listSize) ||
        !UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE,
                                   console, sizeof console, NULL, NULL) ||
        !CreateProcessW(self, commandLine, NULL, NULL, FALSE, EXTENDED_STARTUPINFO_PRESENT, NULL,
                        NULL, &startup.StartupInfo, &child)) {
        fprintf(stderr, "ptyhost: the program not started: error %lu\n",
                (unsigned long)GetLastError());
        return 2;
    }
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    /* What the pseudoconsole still sends of the program's last screen, then the pipe closed. */
    Sleep(500);
    ClosePseudoConsole(console);
    CloseHandle(outputWrite);
    WaitForSingleObject(reader, 2000);
    fflush(record);
    FILE *after = _wfopen(argv[2], L"wb");
    FILE *state = _wfopen(stateFile, L"rb");
    if (after != NULL) {
        fprintf(after, "status 0x%lx\n", (unsigned long)status);
        char line[256];
        while (state != NULL && fgets(line, sizeof line, state) != NULL) {
            fputs(line, after);
        }
        fclose(after);
    }
    if (state != NULL) {
        fclose(state);
    }
    return 0;
}
