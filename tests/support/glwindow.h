// In-process tests: a real GLUT window on the test's own X server, in which a program's own
// callbacks draw, and a way to see what they print.
#ifndef TESTS_GLWINDOW_H
#define TESTS_GLWINDOW_H

#include "image.h"

#include <functional>
#include <string>

// glutInit, the display mode, the window (at GLUT's default size when width is 0), moved
// to (20, 20) so that all of it is on screen, with `display` as its display callback.
void openTestWindow(const char *title, unsigned mode, int width, int height, void (*display)());

// Lets GLUT handle the window's events (map, move, expose, resize) for about ms.
void pumpEvents(int ms);

// The test window's picture as the X server shows it, after the program's last swap or
// flush. (Mesa's software renderer cannot read a swapped front buffer back through GL.)
Image grabTestWindow();

// Resizes the test window and waits until GLUT has seen the new size.
void resizeTestWindow(int width, int height);

// What `action` writes to standard output. Standard output is a file meanwhile, not a
// terminal, so the console layer writes no control sequences.
std::string captureStdout(const std::function<void()> &action);

#endif
