// checkerball start-up: the window first, then the ball's display list and the fixed
// OpenGL state, which need the window's rendering context. The idle callback is left to
// onVisibility, so nothing moves before the window is shown.
#include "checkerball.h"

#include <GL/glut.h>

int main(int argc, char **argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB); // no depth buffer: the ball covers the grid
    glutCreateWindow("Hopsel (Original)");
    ballList = buildBallList();
    glCullFace(GL_BACK);
    glEnable(GL_CULL_FACE);
    glDisable(GL_DITHER);
    glShadeModel(GL_FLAT);
    glutDisplayFunc(onDisplay);
    glutReshapeFunc(onReshape);
    glutVisibilityFunc(onVisibility);
    glutKeyboardFunc(onKey);
    glutMainLoop();
    return 0;
}
