/* consolestate BEFORE AFTER PROGRAM.exe [ARGS]
 * Runs a program in this console and records the console as the user has it before and after:
 * writes two lines of its own into the console ("earlier lines"), then to the file BEFORE the
 * state of the active screen buffer, runs the program in the same console and waits for it,
 * then writes the same state to AFTER, behind a first line with the program's exit status.
 * For the Wine checks (tests/windows/check.sh), which compare the two.
 *
 * The state: the buffer's size, its window, the cursor's position, visibility and size, the
 * output and input modes, the output and input code pages, then every row of the buffer from
 * the top to the last row with text or the cursor, in UTF-8, trailing blanks cut.
 * Ctrl+C and Ctrl+Break are meant for the program: this process takes no action on them.
 * Exit status 0 when both states were written, 2 otherwise.
 */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static BOOL WINAPI ignoreControl(DWORD event) {
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

static int writeState(const char *path, const char *first) {
    HANDLE output = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    CONSOLE_SCREEN_BUFFER_INFO info;
    CONSOLE_CURSOR_INFO cursor;
    DWORD outputMode = 0;
    DWORD inputMode = 0;
    if (output == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(output, &info) ||
        !GetConsoleCursorInfo(output, &cursor)) {
        fprintf(stderr, "consolestate: no screen buffer: %lu\n", (unsigned long)GetLastError());
        return 2;
    }
    GetConsoleMode(output, &outputMode);
    GetConsoleMode(input, &inputMode);
    FILE *out = fopen(path, "wb");
    if (out == NULL) {
        return 2;
    }
    if (first != NULL) {
        fprintf(out, "%s\n", first);
    }
    fprintf(out, "buffer %d x %d\nwindow %d %d %d %d\ncursor %d %d\n", info.dwSize.X,
            info.dwSize.Y, info.srWindow.Left, info.srWindow.Top, info.srWindow.Right,
            info.srWindow.Bottom, info.dwCursorPosition.X, info.dwCursorPosition.Y);
    fprintf(out, "cursor %s, size %lu\n", cursor.bVisible ? "visible" : "hidden",
            (unsigned long)cursor.dwSize);
    fprintf(out, "output mode 0x%lx, input mode 0x%lx\n", (unsigned long)outputMode,
            (unsigned long)inputMode);
    fprintf(out, "output code page %u, input code page %u\n", GetConsoleOutputCP(),
            GetConsoleCP());
    const SHORT columns = info.dwSize.X;
    CHAR_INFO *cells = calloc((size_t)columns, sizeof *cells);
    wchar_t *line = calloc((size_t)columns, sizeof *line);
    if (cells == NULL || line == NULL) {
        return 2;
    }
    /* Every row up to the lowest with text or the cursor, read one row at a time: the buffer's
     * whole height may be thousands of rows. */
    int last = info.dwCursorPosition.Y;
    static char rows[1024][1024];
    static int lengths[1024];
    int count = 0;
    for (SHORT row = 0; row < info.dwSize.Y && count < 1024; row++) {
        const COORD size = {columns, 1};
        const COORD origin = {0, 0};
        SMALL_RECT region = {0, row, (SHORT)(columns - 1), row};
        if (!ReadConsoleOutputW(output, cells, size, origin, &region)) {
            break;
        }
        int length = 0;
        for (int column = 0; column < columns; column++) {
            line[column] = cells[column].Char.UnicodeChar;
            if (line[column] != L' ') {
                length = column + 1;
            }
        }
        if (length > 0) {
            last = row > last ? row : last;
        }
        lengths[count] = WideCharToMultiByte(CP_UTF8, 0, line, length, rows[count],
                                             (int)sizeof rows[count] - 1, NULL, NULL);
        count++;
    }
    for (int row = 0; row <= last && row < count; row++) {
        fwrite(rows[row], 1, (size_t)lengths[row], out);
        fputc('\n', out);
    }
    fclose(out);
    free(cells);
    free(line);
    CloseHandle(output);
    CloseHandle(input);
    return 0;
}

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: consolestate BEFORE AFTER PROGRAM.exe [ARGS]\n");
        return 2;
    }
    SetConsoleCtrlHandler(ignoreControl, TRUE);
    /* The rest of this program's own command line is the program's. */
    const char *command = GetCommandLineA();
    for (int skipped = 0; skipped < 3 && *command != '\0'; skipped++) {
        const char end = *command == '"' ? '"' : ' ';
        command += end == '"' ? 1 : 0;
        while (*command != '\0' && *command != end) {
            command++;
        }
        command += *command == '"' ? 1 : 0;
        while (*command == ' ') {
            command++;
        }
    }
    DWORD written = 0;
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    const wchar_t earlier[] = L"an earlier line of the user's\r\nand a second one\r\n";
    WriteConsoleW(output, earlier, (DWORD)wcslen(earlier), &written, NULL);
    if (writeState(argv[1], NULL) != 0) {
        return 2;
    }
    /* Wine hands the Unix DISPLAY into the Windows environment, where freeglut would take it
     * for a display name of its own; on Windows there is none. */
    SetEnvironmentVariableA("DISPLAY", NULL);
    STARTUPINFOA startup;
    PROCESS_INFORMATION process;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    char line[4096];
    snprintf(line, sizeof line, "%s", command);
    if (!CreateProcessA(NULL, line, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "consolestate: cannot start %s: %lu\n", command,
                (unsigned long)GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    char first[64];
    snprintf(first, sizeof first, "status 0x%lx", (unsigned long)status);
    return writeState(argv[2], first);
}
