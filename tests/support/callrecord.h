// The OpenGL and GLUT calls a program makes, in order, each written as it would be in the
// source: glEnable(GL_CULL_FACE), glutCreateWindow("..."). A test linked with
// add_startup_test's --wrap options sends every such call of the program through a recorder
// on its way to the real function; glutMainLoop alone returns at once, so that the program's
// main comes back to the test with its window and its OpenGL state in place.
#ifndef TESTS_CALLRECORD_H
#define TESTS_CALLRECORD_H

#include <functional>
#include <string>
#include <vector>

extern std::vector<std::string> recordedCalls;

// Names for the functions a program registers as callbacks, so that the record reads
// glutDisplayFunc(onDisplay); a function without a name reads "an unnamed function".
void nameCallback(void (*callback)(), const std::string &name);
void nameCallback(void (*callback)(unsigned char, int, int), const std::string &name);
void nameCallback(void (*callback)(int, int), const std::string &name);
void nameCallback(void (*callback)(int), const std::string &name);

// Called just before glutCreateWindow is recorded, when set; what it returns joins the record
// there (a way to note what the console held when the window opened).
extern std::function<std::string()> noteBeforeWindow;

// A number as the record writes it: enough digits to tell any two floats apart.
std::string number(double value);

// The calls that compile a checkered ball in its start colours, red and white: ten quad strips
// of 21 vertex pairs, the colour flipping at every pair and starting white, and the list
// closed. Both balls are built this way; only their vertices, not recorded, differ.
void appendCheckeredBallCalls(std::vector<std::string> &calls);

// The window both animated programs ask for, as OpenGL reports it: double-buffered RGBA,
// cleared to OpenGL's default black.
void expectDoubleBufferedRgbaOnBlack();

// Where a record departs from the expected one, with the calls around it; empty if nowhere.
std::string firstDifference(const std::vector<std::string> &seen,
                            const std::vector<std::string> &expected);

#endif
