// twinball: a checkered ball under gravity, mirrored in the console as block characters.
//
// The ball moves sideways between two walls and falls onto a floor, from which it always
// rises again with the same speed, so every bounce reaches the same height. The console
// shows the same motion as a picture of code page 437 block characters (mirror.cpp).
// Before the window opens, the console shows a banner and waits for one key.
//
// What to notice: a quad takes the colour of the vertex pair that closes it (flat shading),
// and the colour flips 21 times a strip, so neighbouring strips start with different colours:
// a checkerboard of 10 x 20 quads. The view is set once with glOrtho on the model-view
// matrix, before each frame's translation of the ball.
//
// Keys, typed into the GLUT window:
//   c     console mirror on or off
//   b     ball picture or dot picture in the console
//   r     red and white quads, or black and grey
//   ESC   quit
// Copyright The Small OpenGL lessons authors. MIT licence: see LICENSE.
#include "twinball.h"

#include "glut_platform.h"
#include <cmath>
#include <cstdlib>

const char WINDOW_TITLE[] = "conHopsel [toggle (r)ed,(c)onsole,(b)all]";
const unsigned char ESC_KEY = 27;
const double GRAVITY = -0.1;         // added to the vertical velocity every step
const float REBOUND_VELOCITY = 1.1f; // upward velocity after a floor contact, units per step
const float BALL_RADIUS = 2.0f;      // world units
const double PI = 3.14159;           // five digits, for degrees to radians
const float LAT_STEP = 18.0f;        // degrees; ten strips from pole to pole
const float LON_STEP = 18.0f;        // degrees; twenty quads around each strip

// Positions are 32-bit floats, steps and velocity 64-bit doubles; every update is computed
// in double and stored back in its target's own width. The floor test and the console row
// both depend on it: -3.8 stored as a float lies just above the double -3.8.
float ballX = 0.0f;
float ballY = 1.0f;
double xStep = 0.2;     // units per step; its sign flips at each wall
double yVelocity = 0.0; // units per step
float redLevel = 1.0f;  // red component of the red quads
float greyLevel = 1.0f; // grey level of the light quads
GLuint ballList = 0;
char consoleMirror = 0;
char spriteFirstRow = 0; // 0: ball picture, 7: dot picture

void initScene() {
    ballList = buildBallList();
    glShadeModel(GL_FLAT);
    // No matrix mode is chosen first, so the view goes onto the model-view matrix, where every
    // frame's translation of the ball is multiplied after it. The box is 1.5 times the walls:
    // x from -6 to 6, y from -5.7 to 6.
    glOrtho(X_MIN * 1.5, X_MAX * 1.5, Y_MIN * 1.5, Y_MAX * 1.5, -6, 6);
}

static double radians(float degrees) {
    return degrees * PI / 180.0;
}

// The point of the sphere at a latitude and a longitude: y is up, the screen is the x-y plane,
// longitude 0 points to +x and 90 to -z, away from the viewer.
static void ballVertex(float latitude, float longitude) {
    const double phi = radians(latitude);
    const double theta = radians(longitude);
    glVertex3f(static_cast<float>(BALL_RADIUS * std::cos(theta) * std::cos(phi)),
               static_cast<float>(BALL_RADIUS * std::sin(phi)),
               static_cast<float>(-BALL_RADIUS * std::sin(theta) * std::cos(phi)));
}

GLuint buildBallList() {
    const GLuint name = glGenLists(1);
    glNewList(name, GL_COMPILE);
    // The colour flips 21 times per strip, an odd number, so the next strip starts with the
    // other colour. Under flat shading a quad takes the colour of the pair that closes it.
    int checkerToggle = 0;
    for (float latitude = -90.0f; static_cast<double>(latitude) + LAT_STEP <= 90.0;
         latitude += LAT_STEP) {
        glBegin(GL_QUAD_STRIP);
        // 21 pairs: the one at 360 closes the strip on the one at 0.
        for (float longitude = 0.0f; static_cast<double>(longitude) <= 360.0;
             longitude += LON_STEP) {
            if (checkerToggle) {
                glColor3f(redLevel, 0, 0);
            } else {
                glColor3f(greyLevel, greyLevel, greyLevel);
            }
            ballVertex(latitude, longitude);
            ballVertex(latitude + LAT_STEP, longitude);
            checkerToggle = 1 - checkerToggle;
        }
        glEnd();
    }
    glEndList();
    return name;
}

// The window's picture: the ball's list at the ball's position. In each strip the far half
// is drawn before the near half, which is the one seen.
void drawWindow() {
    glClear(GL_COLOR_BUFFER_BIT);
    glPushMatrix();
    glTranslatef(ballX, ballY, 0);
    glCallList(ballList);
    glPopMatrix();
    glFlush();
    glutSwapBuffers();
}

// The window first, then the console, in every frame.
void onDisplay() {
    drawWindow();
    if (consoleMirror) {
        plotBall(ballX, ballY);
    } else {
        clearConsole();
    }
}

// One step of the motion: position first, with the velocity from before the step, then
// gravity, then the walls and the floor. The floor gives back the same upward velocity
// whatever the speed of the fall, so the bounces neither decay nor grow.
void onIdle() {
    ballX = static_cast<float>(ballX + xStep);
    ballY = static_cast<float>(ballY + yVelocity);
    yVelocity = yVelocity + GRAVITY;
    if (ballX >= X_MAX) {
        ballX = X_MAX;
        xStep = -xStep;
    } else if (ballX <= X_MIN) {
        ballX = X_MIN;
        xStep = -xStep;
    }
    if (ballY < Y_MIN) {
        ballY = static_cast<float>(Y_MIN);
        yVelocity = REBOUND_VELOCITY;
    }
    glutPostRedisplay();
}

void onKey(unsigned char key, int /*x*/, int /*y*/) {
    switch (key) {
    case 'c': consoleMirror = static_cast<char>(1 - consoleMirror); break;
    case 'b': spriteFirstRow = static_cast<char>(7 - spriteFirstRow); break;
    case 'r': {
        // 1 and 0 for red, 1 and 0.7 for grey: the second press brings the start colours back.
        redLevel = static_cast<float>(1.0 - redLevel);
        greyLevel = static_cast<float>(1.7 - greyLevel);
        // The list drawn so far is never drawn again: delete it, so that holding r down does
        // not pile up display lists.
        const GLuint replaced = ballList;
        ballList = buildBallList();
        glDeleteLists(replaced, 1);
        break;
    }
    case ESC_KEY: exit(0);
    default: break;
    }
}
