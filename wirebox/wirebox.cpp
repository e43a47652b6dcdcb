// wirebox: a wireframe cube, turned by keys, with the key help in the text console.
//
// The cube (edge 2, centred on the origin) is drawn as the outlines of its six faces, white
// on black, in a 300 x 300 window. Each frame is built from the view state alone, so a key
// only changes the state; the console then shows the help panel with the new values.
//
// What to notice: at the start the front face is about 81 pixels wide and the back face about
// 68, joined at the corners; under the orthographic projection the two coincide in one square
// of about 87 pixels; with culling on only the faces that turn their outsides towards the eye
// remain. The rotations are applied about z first, then y, then x.
//
// Keys, typed into the GLUT window:
//   x / X   turn the cube about the x axis by -5 / +5 degrees
//   y / Y   turn the cube about the y axis by -5 / +5 degrees
//   z / Z   turn the cube about the z axis by -5 / +5 degrees
//   e / E   bring the eye nearer (x 0.9) / take it farther (x 1.1)
//   p       perspective or orthographic projection
//   b       back-face culling on or off
//   ESC     quit
// Copyright The Small OpenGL lessons authors. MIT licence: see LICENSE.
#include "wirebox.h"

#include "console.h"

#include "glut_platform.h"
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

const char WINDOW_TITLE[] = "Vantu goes OpenGL";
const unsigned char ESC_KEY = 27;
const double ANGLE_STEP = 5.0;   // degrees per key press
const double ANGLE_WRAP = 360.0; // degrees; every angle stays strictly within +-360
// The eye factors are single-precision values: 0.9f is 0.89999997615814..., and that
// is the number the double arithmetic below works with.
const float EYE_DECREASE_FACTOR = 0.9f;
const float EYE_INCREASE_FACTOR = 1.1f;

// Each face runs counter-clockwise seen from outside, so it is front-facing exactly when
// its outside is turned towards the eye.
const int cubeFaces[6][4] = {
    {0, 1, 2, 3}, // z = +1
    {1, 0, 4, 5}, // y = -1
    {1, 5, 6, 2}, // x = +1
    {4, 0, 3, 7}, // x = -1
    {3, 2, 6, 7}, // y = +1
    {5, 4, 7, 6}, // z = -1
};

float eyeZ = 10.0f;         // eye to near plane, scene units
float viewportScale = 1.0f; // perspective viewport relative to the window
int perspectiveOn = 1;
int cullingOn = 0;
int windowWidth = 300; // pixels; every viewport is computed from these, not from the window
int windowHeight = 300;
float cubeDiagonal = 0.0f; // scene units; set by initScene
float angleX = 0.0f;       // degrees
float angleY = 0.0f;
float angleZ = 0.0f;
double nearPlane = 0.0; // recomputed at the start of every frame
double farPlane = 0.0;

float cubeVertices[8][3];

static int toPixels(double value); // the guard at the end of this file

void initScene() {
    const float corners[8][3] = {
        {-1, -1, +1}, {+1, -1, +1}, {+1, +1, +1}, {-1, +1, +1},
        {-1, -1, -1}, {+1, -1, -1}, {+1, +1, -1}, {-1, +1, -1},
    };
    for (int v = 0; v < 8; v++) {
        for (int c = 0; c < 3; c++) {
            cubeVertices[v][c] = corners[v][c];
        }
    }
    // The space diagonal 2 * sqrt(3) = 3.4641, to three decimals: the diameter of the sphere
    // through the eight corners.
    cubeDiagonal = 3.464f;
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    // The blank key is no command: it prints the first panel and draws the first frame.
    onKey(' ', 0, 0);
}

void drawCube() {
    // The cube's centre lies half a diagonal behind the near plane, so the near plane touches
    // the sphere through the corners; the far plane lies one more diagonal behind its far side.
    nearPlane = eyeZ;
    farPlane = cubeDiagonal * 2.0 + nearPlane;

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (perspectiveOn) {
        // A viewport larger than the window (s > 1) starts left of and below it. Each number
        // is truncated on its own, so the viewport need not stay exactly centred.
        const double s = viewportScale;
        glViewport(toPixels(windowWidth * (1.0 - s) / 2.0),
                   toPixels(windowHeight * (1.0 - s) / 2.0), toPixels(windowWidth * s),
                   toPixels(windowHeight * s));
        glFrustum(-cubeDiagonal, +cubeDiagonal, -cubeDiagonal, +cubeDiagonal, nearPlane, farPlane);
    } else {
        glViewport(0, 0, windowWidth, windowHeight);
        glOrtho(-cubeDiagonal, +cubeDiagonal, -cubeDiagonal, +cubeDiagonal, nearPlane, farPlane);
    }

    // OpenGL's defaults hold: back faces are the ones culled, counter-clockwise is front.
    if (cullingOn) {
        glEnable(GL_CULL_FACE);
    } else {
        glDisable(GL_CULL_FACE);
    }

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(0, 0, static_cast<float>(-(cubeDiagonal / 2.0 + nearPlane)));
    // In this call order a vertex is turned about z first, then y, then x.
    glRotatef(angleX, 1, 0, 0);
    glRotatef(angleY, 0, 1, 0);
    glRotatef(angleZ, 0, 0, 1);
    for (const auto &face : cubeFaces) {
        glBegin(GL_POLYGON);
        for (int index : face) {
            glVertex3fv(cubeVertices[index]);
        }
        glEnd();
    }
    glPopMatrix();
}

void onDisplay() {
    glClear(GL_COLOR_BUFFER_BIT);
    drawCube();
    glutSwapBuffers();
}

static void decreaseAngle(float &angle) {
    angle = static_cast<float>(angle - ANGLE_STEP);
    if (angle <= -ANGLE_WRAP) {
        angle = static_cast<float>(angle + ANGLE_WRAP);
    }
}

static void increaseAngle(float &angle) {
    angle = static_cast<float>(angle + ANGLE_STEP);
    if (angle >= ANGLE_WRAP) {
        angle = static_cast<float>(angle - ANGLE_WRAP);
    }
}

// e and E scale the eye distance and the viewport by reciprocal factors, so their product
// stays 10; 0.9 x 1.1 is 0.99, so e and E do not undo each other.
static void scaleEye(float factor) {
    eyeZ = static_cast<float>(static_cast<double>(eyeZ) * factor);
    viewportScale = static_cast<float>(static_cast<double>(viewportScale) / factor);
}

// The panel is built whole and shown as one screen, so that the console never shows it half
// drawn; each of its texts is a printf format.
static char panel[1024];
static std::size_t panelLength = 0;

// Appends one text of the panel: a printf format that takes at most the one value given.
static void panelPrintf(const char *format, double value = 0.0) {
    const int n = std::snprintf(panel + panelLength, sizeof panel - panelLength, format, value);
    if (n > 0) {
        panelLength = std::min(panelLength + static_cast<std::size_t>(n), sizeof panel - 1);
    }
}

static void printPanel() {
    panelLength = 0;
    panelPrintf("\n\r Press (keeping the GLUT window activated):");
    panelPrintf("\n\n\r <ESC>  to quit");
    panelPrintf("\n\n\r b         toggle Backface Culling ");
    if (cullingOn) {
        panelPrintf("(ON)");
    } else {
        panelPrintf("(OFF)");
    }
    panelPrintf("\n\n\r e / E     decrease/increase Eye point z-coord.");
    panelPrintf("\n\n\r p         toggle projection: Persp.");
    if (perspectiveOn) {
        panelPrintf("(ON)");
    }
    panelPrintf("/Orth.");
    if (!perspectiveOn) {
        panelPrintf("(ON)");
    }
    panelPrintf("\n\n\r x / X     decrease/increase X-rotation angle");
    panelPrintf("\n\n\r y / Y     decrease/increase Y-rotation angle");
    panelPrintf("\n\n\r z / Z     decrease/increase Z-rotation angle");
    panelPrintf("\n\n\r Current values: eyez    =%7.2f", static_cast<double>(eyeZ));
    panelPrintf("\n\r                 angle[X]=%7.2f", static_cast<double>(angleX));
    panelPrintf("\n\r                 angle[Y]=%7.2f", static_cast<double>(angleY));
    panelPrintf("\n\r                 angle[Z]=%7.2f", static_cast<double>(angleZ));
    // The last line has no line break: the cursor stays behind the value of angle[Z].
    consoleShowPanel(panel, panelLength);
}

void onKey(unsigned char key, int /*x*/, int /*y*/) {
    switch (key) {
    case 'x': decreaseAngle(angleX); break;
    case 'X': increaseAngle(angleX); break;
    case 'y': decreaseAngle(angleY); break;
    case 'Y': increaseAngle(angleY); break;
    case 'z': decreaseAngle(angleZ); break;
    case 'Z': increaseAngle(angleZ); break;
    case 'e': scaleEye(EYE_DECREASE_FACTOR); break;
    case 'E': scaleEye(EYE_INCREASE_FACTOR); break;
    case 'p': perspectiveOn = 1 - perspectiveOn; break;
    case 'b': cullingOn = 1 - cullingOn; break;
    case ESC_KEY: exit(0);
    default: break;
    }
    // The new panel replaces the whole console screen, then the window is drawn anew.
    printPanel();
    onDisplay();
}

// A viewport number in pixels, truncated toward zero. The window goes blank long before this
// guard matters: from 38 presses of e the viewport is wider than GL_MAX_VIEWPORT_DIMS, which
// OpenGL holds it to without moving its corner, and from 39 the cube lies left of the window.
// Past about 150 presses the scaled window no longer fits in an int (and later the scale
// becomes infinite): such a number is held at the end of the int range rather than
// converted, which would be undefined.
static int toPixels(double value) {
    if (value != value) {
        return 0;
    }
    if (value >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (value <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}
