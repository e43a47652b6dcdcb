// checkerball: a red-and-white checkered ball that spins, moves sideways between two bounds
// and falls under gravity in front of a cyan grid.
//
// The grid of ten by ten cells reads as a wall, the strip of spreading lines below it as a
// floor seen in perspective. At each sideways bound the ball reverses both its direction and
// its spin. From its first floor contact on it always leaves the floor with the speed it had
// then, so every rebound reaches the same height. The ball moves one step per idle call, and
// only while the window is visible.
//
// What to notice: the ball is a display list of 200 flat-shaded quads, compiled once and
// replayed every frame under a new translation and rotation. Back faces are culled and the
// quads are wound clockwise seen from outside, so what shows is the far half of the ball,
// seen from inside. Without a depth buffer the ball simply covers the lines drawn before it.
//
// Keys, typed into the GLUT window:
//   ESC     quit
// Copyright The Small OpenGL lessons authors. MIT licence: see LICENSE.
#include "checkerball.h"

#include "glut_platform.h"
#include <cmath>
#include <cstdlib>

const char WINDOW_TITLE[] = "Hopsel (Original)";
const unsigned char ESC_KEY = 27;
const float X_MIN = -4.0f;           // scene units; at +-4 the ball touches the box's sides
const float X_MAX = 4.0f;            // scene units
const double FLOOR_Y = -3.8;         // scene units; the ball's lowest point is then at -5.8
const double GRAVITY = -0.1;         // scene units per step, per step
const double REBOUND_UNSET = -100.0; // scene units per step; no rebound speed captured yet
const double PI = 3.14159;           // five digits: the poles fall 1.3e-6 off the axis
const float LAT_STEP = 18.0f;        // degrees; ten strips from pole to pole
const float LON_STEP = 18.0f;        // degrees; twenty quads around each strip

// The widths are part of the motion: positions are floats, the steps that move them
// doubles, and every double sum is rounded back to the float it is stored in.
unsigned int ballList = 0;
float spinAngle = 0.0f; // degrees about the ball's polar axis
float spinStep = 6.0f;  // degrees per step
float ballX = 0.0f;     // scene units, the ball centre
double xStep = 0.2;     // scene units per step
float ballY = 1.0f;     // scene units, the ball centre
double yVelocity = 0.0; // scene units per step
// Scene units per step, the upward speed of every rebound once the first contact set it.
float reboundSpeed = static_cast<float>(REBOUND_UNSET);

void initScene() {
    ballList = buildBallList();
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glDisable(GL_DITHER);
    glShadeModel(GL_FLAT);
}

static double radians(float degrees) {
    return degrees * PI / 180.0;
}

// The point of the unit sphere at a latitude and a longitude: the poles lie on the z axis,
// latitude -90 at z = -1.
static void ballVertex(float latitude, float longitude) {
    const double phi = radians(latitude);
    const double theta = radians(longitude);
    glVertex3f(static_cast<float>(std::cos(phi) * std::cos(theta)),
               static_cast<float>(std::cos(phi) * std::sin(theta)),
               static_cast<float>(std::sin(phi)));
}

unsigned int buildBallList() {
    const unsigned int name = glGenLists(1);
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
                glColor3f(1, 0, 0);
            } else {
                glColor3f(1, 1, 1);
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

    glColor3f(0, 1, 1);
    glBegin(GL_LINES);
    for (int i = -5; i <= 5; i++) { // the wall's vertical lines
        glVertex2i(i, -5);
        glVertex2i(i, 5);
    }
    for (int i = -5; i <= 5; i++) { // the wall's horizontal lines
        glVertex2i(-5, i);
        glVertex2i(5, i);
    }
    for (int i = -5; i <= 5; i++) { // the floor's lines, spreading out towards the viewer
        glVertex2i(i, -5);
        glVertex2f(static_cast<float>(i) * 1.15f, -5.9f);
    }
    glVertex2f(-5.3f, -5.35f); // the floor's cross lines, the nearer one wider
    glVertex2f(5.3f, -5.35f);
    glVertex2f(-5.75f, -5.9f);
    glVertex2f(5.75f, -5.9f);
    glEnd();

    // Without a depth test the ball covers the lines behind it. The quarter turn about x lays
    // the polar axis into the picture with latitude +90 pointing down; the 8 degrees tilt it.
    glPushMatrix();
    glTranslatef(ballX, ballY, 0);
    glScalef(2, 2, 2);
    glRotatef(8, 0, 0, 1);
    glRotatef(90, 1, 0, 0);
    glRotatef(spinAngle, 0, 0, 1);
    glCallList(ballList);
    glPopMatrix();

    glFlush();
    glutSwapBuffers();
}

// The 12 x 12 box fills the window whatever its shape: the picture stretches with it.
void onReshape(int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-6, 6, -6, 6, -6, 6);
    glMatrixMode(GL_MODELVIEW);
}

// An idle callback only while the window can be seen: a hidden window costs no CPU.
void onVisibility(int state) {
    if (state == GLUT_VISIBLE) {
        glutIdleFunc(onIdle);
    } else {
        glutIdleFunc(nullptr);
    }
}

void onKey(unsigned char key, int /*x*/, int /*y*/) {
    switch (key) {
    case ESC_KEY: exit(0);
    default: break;
    }
}

void onIdle() {
    spinAngle += spinStep;
    ballX = static_cast<float>(ballX + xStep);
    // Both bounds are reached inclusive and reverse the spin with the direction.
    if (ballX >= X_MAX) {
        ballX = X_MAX;
        xStep = -xStep;
        spinStep = -spinStep;
    }
    if (ballX <= X_MIN) {
        ballX = X_MIN;
        xStep = -xStep;
        spinStep = -spinStep;
    }
    // The position moves with the velocity from before this step's gravity.
    ballY = static_cast<float>(ballY + yVelocity);
    yVelocity += GRAVITY;
    if (ballY < FLOOR_Y) {
        ballY = static_cast<float>(FLOOR_Y);
        // The speed of the first contact, held as a float, starts every rebound: the height
        // of the bounces neither decays nor grows.
        if (reboundSpeed == REBOUND_UNSET) {
            reboundSpeed = static_cast<float>(std::fabs(yVelocity));
        }
        yVelocity = reboundSpeed;
    }
    glutPostRedisplay();
}
