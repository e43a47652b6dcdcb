// typeplate start-up: the window first, then the colours, which belong to the window's OpenGL
// context and would be lost before it exists.
#include "typeplate.h"

#include <GL/glut.h>

int main(int argc, char **argv) {
    glutInit(&argc, argv);
    glutInitWindowSize(WINDOW_WIDTH, WINDOW_HEIGHT);
    glutInitDisplayMode(DISPLAY_MODE); // no depth, stencil or alpha buffer
    glutCreateWindow(WINDOW_TITLE);
    glClearColor(1, 1, 1, 1); // white
    glColor3f(0, 0, 0);       // black, the colour of the first three lines
    glutDisplayFunc(onDisplay);
    glutMainLoop();
    return 0;
}
