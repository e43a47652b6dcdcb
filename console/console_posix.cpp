// The console on a POSIX terminal: ANSI control sequences written by the program itself,
// no shell started.
#include "console.h"

#include <cstdio>
#include <unistd.h>

namespace {

bool stdoutIsTerminal() {
    static const bool terminal = isatty(STDOUT_FILENO) != 0;
    return terminal;
}

} // namespace

void consoleClear() {
    if (!stdoutIsTerminal()) {
        return;
    }
    // Cursor home, then erase the whole screen; the cursor stays at the top-left corner.
    std::fputs("\x1b[H\x1b[2J", stdout);
}
