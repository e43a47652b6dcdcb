// The console on Windows: the console API, no command interpreter started.
#include "console.h"

#include <cstdio>
#include <windows.h>

namespace {

HANDLE consoleOutput() {
    HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // GetConsoleMode fails for a pipe or a file: then there is no console to work on.
    if (output == INVALID_HANDLE_VALUE || output == nullptr || !GetConsoleMode(output, &mode)) {
        return nullptr;
    }
    return output;
}

} // namespace

void consoleClear() {
    HANDLE output = consoleOutput();
    if (output == nullptr) {
        return;
    }
    // Text still in stdout's buffer belongs before the clear.
    std::fflush(stdout);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(output, &info)) {
        return;
    }
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    const COORD home = {0, 0};
    DWORD written = 0;
    FillConsoleOutputCharacterA(output, ' ', cells, home, &written);
    FillConsoleOutputAttribute(output, info.wAttributes, cells, home, &written);
    SetConsoleCursorPosition(output, home);
}
