// checkerball: the motion state, the ball's display list and the callbacks, shared by the
// program's start-up and its tests.
#ifndef CHECKERBALL_H
#define CHECKERBALL_H

// Motion state (see checkerball.cpp for units and start values).
extern unsigned int ballList;
extern float spinAngle;
extern float spinStep;
extern float ballX;
extern double xStep;
extern float ballY;
extern double yVelocity;
extern float reboundSpeed;

unsigned int buildBallList();
void onDisplay();
void onReshape(int width, int height);
void onVisibility(int state);
void onKey(unsigned char key, int x, int y);
void onIdle();

#endif
