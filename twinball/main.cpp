// twinball start-up: the console first (sized, cleared, the banner and one key), and only
// then the window, its ball and its view.
#include "twinball.h"

#include <GL/glut.h>

int main(int argc, char **argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    prepareConsole();
    showBanner();
    glutCreateWindow("conHopsel [toggle (r)ed,(c)onsole,(b)all]");
    ballList = buildBallList();
    glShadeModel(GL_FLAT);
    // No matrix mode is chosen first, so the view goes onto the model-view matrix, where every
    // frame's translation of the ball is multiplied after it. The box is 1.5 times the walls:
    // x from -6 to 6, y from -5.7 to 6.
    glOrtho(X_MIN * 1.5, X_MAX * 1.5, Y_MIN * 1.5, Y_MAX * 1.5, -6, 6);
    glutDisplayFunc(onDisplay);
    glutIdleFunc(onIdle);
    glutKeyboardFunc(onKey);
    glutMainLoop();
    return 0;
}
