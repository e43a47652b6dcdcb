// twinball start-up: the console first (sized, cleared, the banner and one key), and only
// then the window, the scene and the callbacks.
// Copyright The Small OpenGL lessons authors. MIT licence: see LICENSE.
#include "twinball.h"

#include "glut_platform.h"

int main(int argc, char **argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    prepareConsole();
    showBanner();
    glutCreateWindow(WINDOW_TITLE);
    initScene();
    glutDisplayFunc(onDisplay);
    glutIdleFunc(onIdle);
    glutKeyboardFunc(onKey);
    glutMainLoop();
    return 0;
}
