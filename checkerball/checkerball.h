// checkerball: the motion state, the ball's display list and the callbacks, shared by the
// program's start-up and its tests.
#ifndef CHECKERBALL_H
#define CHECKERBALL_H

extern const char WINDOW_TITLE[];

// Motion state (see checkerball.cpp for units and start values).
extern unsigned int ballList;
extern float spinAngle;
extern float spinStep;
extern float ballX;
extern double xStep;
extern float ballY;
extern double yVelocity;
extern float reboundSpeed;

void initScene();
unsigned int buildBallList();
void onDisplay();
void onReshape(int width, int height);
void onVisibility(int state);
void onKey(unsigned char key, int x, int y);
void onIdle();

#endif
