// typeplate: four fixed lines of text in three of GLUT's bitmap fonts, black on white, with a
// red marker that starts at the centre of the window.
//
// Each line starts at a raster position given in normalized device coordinates: both matrices
// stay identity and GLUT's default reshape keeps the viewport on the whole window.
//
// What to notice: a start point keeps its fraction of the window's width and height at every
// size, while the glyphs keep their size in pixels; a line too long for the window is cut at
// its right edge, nothing wraps. The marker is red because red is set before its raster
// position: bitmap text takes the colour current at glRasterPos, not at glutBitmapCharacter.
//
// No keys: the program has no keyboard callback, so key presses (ESC included) change nothing.
// The window is closed to end it.
//
// Two configurations of this one source, chosen when it is built: single-buffered (the
// standard form), and double-buffered when compiled with DOUBLE_BUFFERED defined.
// Copyright The Small OpenGL lessons authors. MIT licence: see LICENSE.
#include "typeplate.h"

#include "glut_platform.h"
#include <cstring>

const int WINDOW_WIDTH = 600; // pixels
const int WINDOW_HEIGHT = 300;
#ifdef DOUBLE_BUFFERED
const unsigned DISPLAY_MODE = GLUT_RGB | GLUT_DOUBLE;
const char WINDOW_TITLE[] = "GLUT bitmap fonts (Double buffered)";
#else
const unsigned DISPLAY_MODE = GLUT_RGB | GLUT_SINGLE;
const char WINDOW_TITLE[] = "GLUT bitmap fonts (Single buffered)";
#endif

void initScene() {
    glClearColor(1, 1, 1, 1); // white
    glColor3f(0, 0, 0);       // black, the colour of the first three lines
}

// Each glyph is drawn at the raster position, which it then moves on by its advance.
void drawText(float x, float y, void *font, const char *text) {
    glRasterPos2f(x, y);
    const size_t length = strlen(text);
    for (size_t i = 0; i < length; i++) {
        glutBitmapCharacter(font, static_cast<unsigned char>(text[i]));
    }
}

void onDisplay() {
    glClear(GL_COLOR_BUFFER_BIT);
    // In a 600 x 300 window these start at the pixels (0, 270), (150, 195) and (75, 37.5).
    // In English: "This is ...", "And this one is called ...", "There is also, among others,
    // ..."; the marker below says "window centre at (0,0)!".
    drawText(-1.0f, 0.8f, GLUT_BITMAP_TIMES_ROMAN_24, "Das ist GLUT_BITMAP_TIMES_ROMAN_24.");
    drawText(-0.5f, 0.3f, GLUT_BITMAP_9_BY_15, "Und das nennt sich \"GLUT_BITMAP_9_BY_15\".");
    drawText(-0.75f, -0.75f, GLUT_BITMAP_HELVETICA_18,
             "Es gibt u.a. auch GLUT_BITMAP_HELVETICA_18.");
    // Bitmap text takes the colour that is current when its raster position is set, so red
    // comes before the marker's drawText. The marker's 28 glyphs of 9 pixels end 252 pixels
    // right of the centre.
    glColor3f(1, 0, 0);
    drawText(0.0f, 0.0f, GLUT_BITMAP_9_BY_15, "<-- Fenster-Mitte bei (0,0)!");
    // The current colour outlasts the repaint: black again, or the next one draws all red.
    glColor3f(0, 0, 0);
#ifdef DOUBLE_BUFFERED
    glutSwapBuffers();
#endif
    glFlush();
}
