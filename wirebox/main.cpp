// wirebox start-up: the window, its callbacks, then the scene, whose OpenGL calls need the
// window's rendering context and which shows the first panel and frame itself.
// Copyright The Small OpenGL lessons authors. MIT licence: see LICENSE.
#include "wirebox.h"

#include "glut_platform.h"

int main(int argc, char **argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE); // RGBA (GLUT_RGB is 0), no depth buffer
    glutInitWindowSize(windowWidth, windowHeight);
    glutCreateWindow(WINDOW_TITLE);
    glutDisplayFunc(onDisplay);
    glutKeyboardFunc(onKey);
    initScene();
    glutMainLoop();
    return 0;
}
