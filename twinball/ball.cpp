// twinball: a checkered ball under gravity, mirrored in the console as block characters.
//
// The ball moves sideways between two walls and falls onto a floor, from which it always
// rises again with the same speed, so every bounce reaches the same height. The console
// shows the same motion as a picture of code page 437 block characters (mirror.cpp).
// Before the window opens, the console shows a banner and waits for one key.
//
// Keys, typed into the GLUT window:
//   c     console mirror on or off
//   b     ball picture or dot picture in the console
//   r     red and white quads, or black and grey
//   ESC   quit
#include "twinball.h"

#include <GL/glut.h>
#include <cmath>
#include <cstdlib>

const double GRAVITY = -0.1;         // added to the vertical velocity every step
const float REBOUND_VELOCITY = 1.1f; // upward velocity after a floor contact, units per step
const float BALL_RADIUS = 2.0f;      // world units
const float LAT_STEP = 18;           // degrees from the lower to the upper edge of a strip
const float LON_STEP = 18;           // degrees between two vertex pairs of a strip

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

// Degrees to radians with the program's value of pi.
static double radians(float degrees) {
    return degrees * 3.14159 / 180;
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

// Ten strips of 21 vertex pairs. The colour toggles at every pair, 21 times a strip, so each
// strip starts with the other colour than the one below it; under flat shading a quad takes
// the colour of the pair that closes it, which makes a checkerboard of 10 x 20 quads.
GLuint buildBallList() {
    const GLuint name = glGenLists(1);
    glNewList(name, GL_COMPILE);
    int checkerToggle = 0;
    for (float latitude = -90; latitude + LAT_STEP <= 90; latitude += LAT_STEP) {
        glBegin(GL_QUAD_STRIP);
        for (float longitude = 0; longitude <= 360; longitude += LON_STEP) {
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

void onDisplay() {
    glClear(GL_COLOR_BUFFER_BIT);
    glPushMatrix();
    glTranslatef(ballX, ballY, 0);
    glCallList(ballList);
    glPopMatrix();
    glFlush();
    glutSwapBuffers();
    // The console follows the window, in every frame.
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
    case 27: exit(0);
    case 'b': spriteFirstRow = static_cast<char>(7 - spriteFirstRow); break;
    case 'c': consoleMirror = static_cast<char>(1 - consoleMirror); break;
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
    default: break;
    }
}
