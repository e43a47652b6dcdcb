// The console on Windows: the console API, no command interpreter started.
#include "console.h"

#include <windows.h>

#include <conio.h>
#include <cstdio>

namespace {

// The console behind a standard handle, or nullptr when the handle is a pipe or a file
// (GetConsoleMode fails for those).
HANDLE consoleHandle(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !GetConsoleMode(handle, &mode)) {
        return nullptr;
    }
    return handle;
}

void clearScreen(HANDLE output) {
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

// The code page 437 block bytes as the Unicode characters a console shows in any code page.
wchar_t wideCharacter(unsigned char byte) {
    switch (byte) {
    case 176: return 0x2591; // light shade
    case 178: return 0x2593; // dark shade
    case 219: return 0x2588; // full block
    case 220: return 0x2584; // lower half block
    case 223: return 0x2580; // upper half block
    default: return byte;
    }
}

} // namespace

void consoleClear() {
    HANDLE output = consoleHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr) {
        return;
    }
    // Text still in stdout's buffer belongs before the clear.
    std::fflush(stdout);
    clearScreen(output);
}

void consoleResize(int columns, int rows) {
    HANDLE output = consoleHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr) {
        return;
    }
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(output, &info)) {
        return;
    }
    // The window must always fit inside the buffer: shrink the window first, then set the
    // buffer to the new size, then open the window to the whole buffer.
    SMALL_RECT window = info.srWindow;
    const SHORT width = static_cast<SHORT>(window.Right - window.Left + 1);
    const SHORT height = static_cast<SHORT>(window.Bottom - window.Top + 1);
    window.Right = static_cast<SHORT>(window.Left + (width < columns ? width : columns) - 1);
    window.Bottom = static_cast<SHORT>(window.Top + (height < rows ? height : rows) - 1);
    SetConsoleWindowInfo(output, TRUE, &window);
    const COORD size = {static_cast<SHORT>(columns), static_cast<SHORT>(rows)};
    SetConsoleScreenBufferSize(output, size);
    const SMALL_RECT whole = {0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
    SetConsoleWindowInfo(output, TRUE, &whole);
}

int consoleWaitKey() {
    std::fflush(stdout);
    if (consoleHandle(STD_INPUT_HANDLE) == nullptr) {
        const int byte = std::fgetc(stdin);
        return byte == EOF ? -1 : byte;
    }
    // _getch reads one key without echo and leaves the console mode as it was; an extended
    // key (arrows, function keys) comes as two codes, and the second is read too.
    const int key = _getch();
    if (key == 0 || key == 0xE0) {
        _getch();
    }
    return key;
}

void consoleShowScreen(const char *text, std::size_t length) {
    std::fflush(stdout);
    HANDLE output = consoleHandle(STD_OUTPUT_HANDLE);
    if (output == nullptr) {
        std::fwrite(text, 1, length, stdout);
        std::fflush(stdout);
        return;
    }
    static wchar_t screen[4096];
    clearScreen(output);
    while (length > 0) {
        const std::size_t part = length < 4096 ? length : 4096;
        for (std::size_t i = 0; i < part; i++) {
            screen[i] = wideCharacter(static_cast<unsigned char>(text[i]));
        }
        DWORD written = 0;
        WriteConsoleW(output, screen, static_cast<DWORD>(part), &written, nullptr);
        text += part;
        length -= part;
    }
}

// At most 30 frames a second, as on a terminal; the frames in between are skipped.
// WriteConsoleW returns once the console holds the text, so nothing queues.
bool consoleFrameDue() {
    static ULONGLONG lastFrameAt = 0;
    const ULONGLONG now = GetTickCount64();
    if (consoleHandle(STD_OUTPUT_HANDLE) != nullptr && now - lastFrameAt < 1000 / 30) {
        return false;
    }
    lastFrameAt = now;
    return true;
}

// The console has one screen: the last panel stays on it after the program.
void consoleShowPanel(const char *text, std::size_t length) {
    consoleShowScreen(text, length);
}

void consoleShowFrame(const char *text, std::size_t length) {
    consoleShowScreen(text, length);
}
