// typeplate start-up: the window, then the scene's colours, which belong to the window's
// OpenGL context and would be lost before it exists, then the one callback.
// Copyright The Small OpenGL lessons authors. MIT licence: see LICENSE.
#include "typeplate.h"

#include "glut_platform.h"

int main(int argc, char **argv) {
    glutInit(&argc, argv);
    glutInitWindowSize(WINDOW_WIDTH, WINDOW_HEIGHT);
    glutInitDisplayMode(DISPLAY_MODE); // no depth, stencil or alpha buffer
    glutCreateWindow(WINDOW_TITLE);
    initScene();
    glutDisplayFunc(onDisplay);
    glutMainLoop();
    return 0;
}
