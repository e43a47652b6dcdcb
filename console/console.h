// The text console that a program was started from, used as a second output beside its
// GLUT window. Every operation works on standard output (and, for keys, standard input)
// and leaves the console usable when it is not a terminal: then no control sequences are
// written at all, so that redirected output holds only the program's own text.
#ifndef CONSOLE_H
#define CONSOLE_H

#include <cstddef>

// Empties the console and puts the cursor at its top-left corner, so that what is printed
// next starts on the first line. Goes through standard output's buffer, in order with printf.
void consoleClear();

// Asks for a console `columns` wide and `rows` high. Many terminals ignore the request; the
// programs work in any console at least that large.
void consoleResize(int columns, int rows);

// Waits for one key press in the console and returns its first byte, without echo; the
// terminal is exactly as it was afterwards, and also if a signal ends the program during the
// wait. Where standard input is not a terminal, reads one byte (-1 at end of input).
int consoleWaitKey();

// Shows a whole screen of text: the console is cleared and `text` shown from its top-left
// corner, in one write, so that it never shows half drawn. The code page 437 block bytes
// 176, 178, 219, 220 and 223 are shown as the block characters they stand for.
void consoleShowScreen(const char *text, std::size_t length);

#endif
