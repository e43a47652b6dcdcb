// checkerball start-up: the window, then the scene, whose OpenGL calls need the window's
// rendering context, then the callbacks. The idle callback is left to onVisibility, so
// nothing moves before the window is shown.
// Copyright The Small OpenGL lessons authors. MIT licence: see LICENSE.
#include "checkerball.h"

#include "glut_platform.h"

int main(int argc, char **argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB); // no depth buffer: the ball covers the grid
    glutCreateWindow(WINDOW_TITLE);
    initScene();
    glutDisplayFunc(onDisplay);
    glutReshapeFunc(onReshape);
    glutVisibilityFunc(onVisibility);
    glutKeyboardFunc(onKey);
    glutMainLoop();
    return 0;
}
