// Inside the POSIX console: the two halves and what passes between them.
//   terminal_posix.cpp  the terminal's modes, signals and every way out
//   console_posix.cpp   drawing a screen, pacing frames, the console's operations
//
// Every control sequence the console writes (CSI is ESC [):
//
//   CSI ? 1049 h / l    alternate screen on / off; the shell's screen is kept aside, untouched
//   CSI ? 7 l / h       autowrap off / on: off while a screen is wider than the terminal, so
//                       that a row is cut, never wrapped; on otherwise, as the terminal had it
//   CSI ? 2026 h / l    begin / end synchronized output: the terminal paints the screen whole
//   CSI ? 25 l / h      cursor hidden / shown: hidden while an animation's frames are shown
//   CSI H               cursor to the top-left corner
//   CSI r ; c H         cursor to row r, column c (counted from 1)
//   CSI K               erase from the cursor to the end of its line
//   CSI 2 K             erase the cursor's whole line
//   CSI J               erase from the cursor to the end of the screen
//   CSI 8 ; r ; c t     ask for a text area of r lines by c columns
//   CSI 6 n             cursor position report: the terminal answers CSI r ; c R once it has
//                       read everything written before the question
#ifndef CONSOLE_TERMINAL_H
#define CONSOLE_TERMINAL_H

#include <csignal>
#include <cstddef>
#include <pthread.h>

const char ENTER_SCREEN[] = "\x1b[?1049h";
// Leaving, a synchronized write that was cut short by a signal is ended too.
const char LEAVE_SCREEN[] = "\x1b[?2026l\x1b[?7h\x1b[?25h\x1b[?1049l";
const char SCREEN_BEGIN[] = "\x1b[?2026h\x1b[H";
const char SCREEN_END[] = "\x1b[?2026l";
const char CURSOR_HIDDEN[] = "\x1b[?25l";
const char CURSOR_SHOWN[] = "\x1b[?25h";
const char AUTOWRAP_OFF[] = "\x1b[?7l";
const char AUTOWRAP_ON[] = "\x1b[?7h";
const char ERASE_LINE_REST[] = "\x1b[K";
const char ERASE_LINE[] = "\x1b[2K";
const char ERASE_BELOW[] = "\x1b[J";
const char POSITION_QUESTION[] = "\x1b[6n";

bool outputIsTerminal();
bool inputIsTerminal();
// Writes everything, through interruptions; only system calls, so a signal handler may use it.
void writeAll(const char *bytes, std::size_t length);
// "CSI before n ; m after" with the numbers in decimal, built without stdio so that a signal
// handler may use it; returns its length. `into` has room for 32 bytes.
std::size_t sequence(char *into, const char *before, unsigned n, unsigned m, char after);
long long monotonicNs();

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

// terminal_posix.cpp

// At the first console output: the handlers for every way out, then the screen if the
// program is in the foreground. Called with the screen signals blocked.
void takeScreen();
// Whether the program's screen is on the terminal now, taking it first if the program has
// come to the foreground since. Never while the program is in the background, or leaving.
bool claimScreen();
// The text area to ask for when the screen is taken.
void askForSize(int columns, int rows);

// console_posix.cpp; each safe in a signal handler

// The current screen drawn once more, at the terminal's size now.
void redrawScreen();
// The current screen, if it is one to keep, written as plain text where the cursor is.
void writeKeptScreen();
// Reads the terminal's answers still on their way, for at most waitNs in all however much
// else arrives: nothing of them may reach the shell after the program.
void drainAnswers(long long waitNs);

#endif
