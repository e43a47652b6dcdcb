// The state a scene sets that feedback mode does not show, as the checker's copy of the scene
// notes it (record.h) and as the driver reads it back (notes.cpp).
//
// Each note is a glPassThrough of a code, then one glPassThrough for each of its values, in
// the feedback stream beside the primitives. glPassThrough is compiled into a display list
// like the call beside it, so a list's notes come where the list is called. The values are
// floats: GL's enums, a stipple pattern and a character are integers that a float holds
// exactly.
#ifndef EXERCISES_NOTES_H
#define EXERCISES_NOTES_H

#include "checker.h"

#include "glut_platform.h"
#include "marks.h"
#include <vector>

// What the notes keep track of.
struct GlState {
    bool flat = false;
    float lineWidth = 1, pointSize = 1;
    bool stipple = false;
    int stippleFactor = 1, stipplePattern = 0xFFFF;
    bool blend = false;
    int blendSource = GL_ONE, blendDestination = GL_ZERO;
    bool pointSmooth = false, lineSmooth = false, polygonSmooth = false;
    bool depthTest = false;
    bool depthBuffer = false; // the window has one (GL_DEPTH_BITS)
    float clearR = 0, clearG = 0, clearB = 0;
};

// Called by the checker's copy of the scene just before each glutSwapBuffers, where set.
extern void (*recordBeforeSwap)();

// The state as GL holds it now (glGet*).
GlState currentState();

// A feedback buffer (GL_3D_COLOR) of COUNT values read into primitives, each with the state
// current at it; START is the state when the repaint began.
Drawing readFeedback(const std::vector<GLfloat> &buffer, GLint count, const GlState &start);

#endif
