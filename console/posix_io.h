// The low-level pieces of the POSIX console that both of its halves use: whether the standard
// streams are terminals, writing all bytes, building a control sequence, the clock, and every
// control sequence the console writes (CSI is ESC [):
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
//
// Every function here makes only system calls, so a signal handler may use it.
// Copyright The Small OpenGL lessons authors. MIT licence: see LICENSE.
#ifndef CONSOLE_POSIX_IO_H
#define CONSOLE_POSIX_IO_H

#include <cstddef>

const char ENTER_SCREEN[] = "\x1b[?1049h";
// Leaving, a synchronized write that was cut short by a signal is ended too.
const char LEAVE_SCREEN[] = "\x1b[?2026l\x1b[?7h\x1b[?25h\x1b[?1049l";
const char SCREEN_BEGIN[] = "\x1b[?2026h\x1b[H";
const char SCREEN_END[] = "\x1b[?2026l";
const char CURSOR_HOME[] = "\x1b[H";
const char CURSOR_HIDDEN[] = "\x1b[?25l";
const char CURSOR_SHOWN[] = "\x1b[?25h";
const char AUTOWRAP_OFF[] = "\x1b[?7l";
const char AUTOWRAP_ON[] = "\x1b[?7h";
const char ERASE_LINE_REST[] = "\x1b[K";
const char ERASE_LINE[] = "\x1b[2K";
const char ERASE_BELOW[] = "\x1b[J";
const char POSITION_QUESTION[] = "\x1b[6n";

// Asked once each, outside any handler, before a handler may ask.
bool outputIsTerminal();
bool inputIsTerminal();
// Writes everything to standard output, through interruptions, and on a terminal that
// another program left non-blocking by waiting for room (up to 5 s at a time).
void writeAll(const char *bytes, std::size_t length);
// Waits until `fd` can be read (or, `forWriting`, written) without blocking, for at most
// waitNs (no limit where it is below 0); whether it can.
bool waitUntilReady(int fd, bool forWriting, long long waitNs);
// "CSI before n ; m after" with the numbers in decimal, built without stdio; returns its
// length. `into` has room for 32 bytes.
std::size_t sequence(char *into, const char *before, unsigned n, unsigned m, char after);
long long monotonicNs();

#endif
