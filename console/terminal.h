// The terminal side of the POSIX console (terminal_posix.cpp): the terminal's modes while the
// program owns its screen, the signals, and every way back. It knows nothing of what a screen
// holds: where it needs the screen drawn again, or the screen side's leaving done, it asks
// through the one hook the screen side gives it when the screen is taken.
// Copyright The Small OpenGL lessons authors. MIT licence: see LICENSE.
#ifndef CONSOLE_TERMINAL_H
#define CONSOLE_TERMINAL_H

#include <csignal>
#include <pthread.h>

// What the terminal side asks of the screen side, from a signal handler or on the way out; the
// hook answers each one with what is safe in a signal handler.
enum ScreenRequest {
    REDRAW_SCREEN,     // the current screen drawn once more, at the terminal's size now
    DRAIN_ANSWERS,     // before the shell's screen comes back: the terminal's answers still on
                       // their way read, so that none of them reaches the shell
    WRITE_KEPT_SCREEN, // after the last leaving: the current screen, if it is one to keep,
                       // written as plain text where the cursor is
};
using ScreenHook = void (*)(ScreenRequest request);

// Blocks the signals whose handlers draw or leave the screen, in the calling thread, and
// returns the mask before.
sigset_t blockScreenSignals();
// Runs `work` with those signals blocked, then puts the mask back: the main code changes the
// screen's state only so, and a handler never finds it half changed.
template <typename Work> void withScreenSignalsBlocked(Work work) {
    const sigset_t previous = blockScreenSignals();
    work();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// At the first console output: the hook, the handlers for every way out, then the screen if
// the program is in the foreground. Called with the screen signals blocked.
void takeScreen(ScreenHook hook);
// Whether the program's screen is on the terminal now, taking it first if the program has
// come to the foreground since. Never while the program is in the background, or leaving.
bool claimScreen();
// The text area to ask for when the screen is taken.
void askForSize(int columns, int rows);

#endif
