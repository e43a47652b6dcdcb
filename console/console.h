// The text console that a program was started from, used as a second output beside its
// GLUT window. Every operation works on standard output (and, for keys, standard input)
// and leaves the console usable when it is not a terminal: then no control sequences are
// written at all, so that redirected output holds only the program's own text.
//
// On a terminal the program owns the screen while it runs, as a full-screen terminal program
// does: its screens are drawn on the terminal's alternate screen, from the first console output
// to every way out (exit, closing the window, SIGINT, SIGTERM, SIGHUP, SIGQUIT, and a crash),
// and Ctrl-Z hands the shell's screen back until the program is continued. Afterwards the
// terminal shows the shell's screen as it was, with its settings and, where it honoured a
// resize, its size; below it, a kept panel. In the background (&, bg) the program leaves the
// terminal alone and shows its screen once it is brought to the foreground.
#ifndef CONSOLE_H
#define CONSOLE_H

#include <cstddef>

// Empties the console and puts the cursor at its top-left corner, so that what is shown
// next starts on the first line.
void consoleClear();

// Asks for a console `columns` wide and `rows` high. Many terminals ignore the request; the
// programs work in any console at least that large.
void consoleResize(int columns, int rows);

// Waits for one key press in the console and returns its first byte, without echo.
// Where standard input is not a terminal, reads one byte (-1 at end of input).
int consoleWaitKey();

// Shows a whole screen of text from the console's top-left corner, drawn over the previous
// screen in one write, so that it never shows half drawn or blank. The code page 437 block
// bytes 176, 178, 219, 220 and 223 are shown as the block characters they stand for.
void consoleShowScreen(const char *text, std::size_t length);

// Shows a panel as consoleShowScreen does, and keeps it: when the program ends, the last panel
// is written once more, as plain text, onto the shell's screen below its earlier lines (not
// when the program ends in the background, where it leaves the terminal alone).
void consoleShowPanel(const char *text, std::size_t length);

// For an animation: whether a new frame may be shown now. On a terminal, at most 30 frames a
// second, and none while the terminal has not yet taken the last one; a frame that
// is not due is skipped, never queued. Elsewhere every frame is due.
bool consoleFrameDue();

// Shows a frame of an animation as consoleShowScreen does, and asks the terminal to say when it
// has taken it, which consoleFrameDue() waits for.
void consoleShowFrame(const char *text, std::size_t length);

#endif
