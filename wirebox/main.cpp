// wirebox start-up: the window first, then the scene, whose OpenGL calls need the window's
// rendering context.
#include "wirebox.h"

#include <GL/glut.h>

int main(int argc, char **argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE); // RGBA (GLUT_RGB is 0), no depth buffer
    glutInitWindowSize(windowWidth, windowHeight);
    glutCreateWindow("Vantu goes OpenGL");
    glutDisplayFunc(onDisplay);
    glutKeyboardFunc(onKey);
    initScene();
    glutMainLoop();
    return 0;
}
