// twinball: the ball, its motion and its window (ball.cpp), and the console character
// mirror (mirror.cpp); shared by the program's start-up and its tests.
#ifndef TWINBALL_H
#define TWINBALL_H

#include "glut_platform.h"

// The walls and the floor, in world units. The y bounds are doubles: the floor test and the
// console mapping are done in double precision.
const float X_MIN = -4.0f;
const float X_MAX = 4.0f;
const double Y_MIN = -3.8;
const double Y_MAX = 4.0; // top of the view and of the console mapping; the motion never tests it

// The ball, its motion and its window.
extern const char WINDOW_TITLE[];
extern float ballX;
extern float ballY;
extern double xStep;
extern double yVelocity;
extern float redLevel;
extern float greyLevel;
extern GLuint ballList;
extern char consoleMirror;
extern char spriteFirstRow;

void initScene();
GLuint buildBallList();
void drawWindow();
void onDisplay();
void onIdle();
void onKey(unsigned char key, int x, int y);

// The console character mirror.
const int FRAME_ROWS = 24;
const int FRAME_COLUMNS = 48;
const int SPRITE_ROWS = 7;
const int SPRITE_COLUMNS = 11;
extern char textFrame[FRAME_ROWS][FRAME_COLUMNS + 1];
extern const unsigned char SPRITE_TABLE[14][SPRITE_COLUMNS + 1];

void clearFrame();
void clearConsole();
void printFrame();
void plotBall(float x, float y);
void prepareConsole();
void showBanner();

#endif
