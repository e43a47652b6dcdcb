/* consoleread PROGRAM.exe OUTPUT
 * Reads the console of a running program as the console itself holds it. Attaches to the
 * console of the first process named PROGRAM.exe and writes to the file OUTPUT one line with
 * the screen buffer's size, its visible window, the cursor and the size of a character cell,
 * then each line of the visible window in UTF-8, trailing blanks cut.
 * For the checks under Wine, where the terminal in front of the console shows only part of
 * what the console API did: not its size, above all.
 * Exit status 0 when read, 1 when there is no such process, 2 when its console cannot be read.
 */
#include <windows.h>
#include <tlhelp32.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static DWORD findProcess(const char *name) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry;
    DWORD found = 0;
    if (snapshot == INVALID_HANDLE_VALUE) {
        return 0;
    }
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more && found == 0;
         more = Process32Next(snapshot, &entry)) {
        if (_stricmp(entry.szExeFile, name) == 0) {
            found = entry.th32ProcessID;
        }
    }
    CloseHandle(snapshot);
    return found;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: consoleread PROGRAM.exe OUTPUT\n");
        return 2;
    }
    const DWORD pid = findProcess(argv[1]);
    if (pid == 0) {
        fprintf(stderr, "consoleread: no process %s\n", argv[1]);
        return 1;
    }
    FreeConsole();
    if (!AttachConsole(pid)) {
        fprintf(stderr, "consoleread: AttachConsole(%lu) failed: %lu\n", (unsigned long)pid,
                (unsigned long)GetLastError());
        return 2;
    }
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info)) {
        fprintf(stderr, "consoleread: no screen buffer: %lu\n", (unsigned long)GetLastError());
        return 2;
    }
    /* One read of the whole visible window: the program may be drawing meanwhile, and a
     * read line by line could mix two of its screens. */
    const SHORT columns = (SHORT)(info.srWindow.Right - info.srWindow.Left + 1);
    const SHORT rows = (SHORT)(info.srWindow.Bottom - info.srWindow.Top + 1);
    CHAR_INFO *cells = calloc((size_t)columns * (size_t)rows, sizeof *cells);
    wchar_t *line = calloc((size_t)columns, sizeof *line);
    char *utf8 = calloc((size_t)columns * 4 + 1, 1);
    const COORD size = {columns, rows};
    const COORD origin = {0, 0};
    SMALL_RECT region = info.srWindow;
    if (cells == NULL || line == NULL || utf8 == NULL ||
        !ReadConsoleOutputW(console, cells, size, origin, &region)) {
        fprintf(stderr, "consoleread: cannot read the window: %lu\n",
                (unsigned long)GetLastError());
        return 2;
    }
    FILE *out = fopen(argv[2], "wb");
    if (out == NULL) {
        return 2;
    }
    /* The size of a character cell in pixels, where the console is a window (0 x 0 on a
     * terminal). */
    CONSOLE_FONT_INFO font = {0};
    GetCurrentConsoleFont(console, FALSE, &font);
    fprintf(out, "buffer %d x %d, window %d %d %d %d, cursor %d %d, cell %d x %d\n", info.dwSize.X,
            info.dwSize.Y, info.srWindow.Left, info.srWindow.Top, info.srWindow.Right,
            info.srWindow.Bottom, info.dwCursorPosition.X, info.dwCursorPosition.Y,
            font.dwFontSize.X, font.dwFontSize.Y);
    for (int row = 0; row < rows; row++) {
        int length = 0;
        for (int column = 0; column < columns; column++) {
            line[column] = cells[row * columns + column].Char.UnicodeChar;
            if (line[column] != L' ') {
                length = column + 1;
            }
        }
        const int bytes =
            WideCharToMultiByte(CP_UTF8, 0, line, length, utf8, columns * 4, NULL, NULL);
        fwrite(utf8, 1, (size_t)bytes, out);
        fputc('\n', out);
    }
    fclose(out);
    return 0;
}
