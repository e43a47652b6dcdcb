// The text console that a program was started from, used as a second output beside its
// GLUT window. Every operation works on standard output (and, for keys, standard input)
// and leaves the console usable when it is not a terminal: then no control sequences are
// written at all, so that redirected output holds only the program's own text.
#ifndef CONSOLE_H
#define CONSOLE_H

// Empties the console and puts the cursor at its top-left corner, so that what is printed
// next starts on the first line. Goes through standard output's buffer, in order with printf.
void consoleClear();

#endif
