// wirebox: the view state, the frame and the keys, shared by the program's start-up and its
// tests.
#ifndef WIREBOX_H
#define WIREBOX_H

extern const char WINDOW_TITLE[];

// View state (see wirebox.cpp for units and start values).
extern float eyeZ;
extern float viewportScale;
extern int perspectiveOn;
extern int cullingOn;
extern int windowWidth;
extern int windowHeight;
extern float cubeDiagonal;
extern float angleX;
extern float angleY;
extern float angleZ;
extern double nearPlane;
extern double farPlane;
extern float cubeVertices[8][3];
extern const int cubeFaces[6][4];

void initScene();
void drawCube();
void onDisplay();
void onKey(unsigned char key, int x, int y);

#endif
