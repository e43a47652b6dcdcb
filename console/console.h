// The text console that a program was started from, used as a second output beside its
// GLUT window. Every operation works on standard output (and, for keys, standard input)
// and leaves the console usable when it is not one: then no control sequences or console
// calls act on it at all, so that redirected output holds only the program's own text.
// What a screen, a panel and a frame are, the block glyphs and the pace of frames: screen.h.
//
// On a terminal or a console the program owns the screen while it runs, as a full-screen
// program does: its screens are drawn apart from the user's (a POSIX terminal's alternate
// screen, a Windows console buffer of the program's own), from the first console output to
// every way out (exit, closing the window, Ctrl+C; on POSIX also SIGTERM, SIGHUP, SIGQUIT,
// SIGPIPE and a crash; on Windows Ctrl+Break, closing the console, a crash, abort(),
// std::terminate and an invalid parameter to a C runtime function that ends the program), and
// on POSIX Ctrl-Z hands the shell's screen back until the program is continued. Afterwards the
// user's screen is as it was, with its settings, scrollback and size; below it, a kept panel.
// In the background (&, bg) a POSIX program leaves the terminal alone and shows its screen once
// it is brought to the foreground.
// Copyright The Small OpenGL lessons authors. MIT licence: see LICENSE.
#ifndef CONSOLE_H
#define CONSOLE_H

#include <cstddef>

// Empties the console and puts the cursor at its top-left corner, so that what is shown
// next starts on the first line.
void consoleClear();

// Asks for a console `columns` wide and `rows` high, for the program's screens alone: the
// user's gets its size back at the end. Many terminals ignore the request; the programs work
// in any console at least that large.
void consoleResize(int columns, int rows);

// Waits for one key press in the console and returns its first byte, without echo.
// Where standard input is not a terminal, reads one byte (-1 at end of input).
int consoleWaitKey();

// Shows a whole screen of text from the console's top-left corner, drawn over the previous
// screen in one write, so that it never shows blank, and never half drawn where the terminal
// paints a write whole. The code page 437 block bytes 176, 178, 219, 220 and 223 are shown as
// the block characters they stand for.
void consoleShowScreen(const char *text, std::size_t length);

// Shows a panel as consoleShowScreen does, and keeps it: when the program ends, the last panel
// is written once more, as plain text, onto the shell's screen below its earlier lines (not
// when the program ends in the background, where it leaves the terminal alone).
void consoleShowPanel(const char *text, std::size_t length);

// For an animation: whether a new frame may be shown now. On a terminal or a console, at most
// 30 frames a second, and on a terminal none while it has not yet taken the last one; a frame
// that is not due is skipped, never queued. Elsewhere every frame is due.
bool consoleFrameDue();

// Shows a frame of an animation as consoleShowScreen does, with the cursor hidden; a terminal is
// asked to say when it has taken it, which consoleFrameDue() waits for.
void consoleShowFrame(const char *text, std::size_t length);

#endif
