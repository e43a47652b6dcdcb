// The limit for these programs on this machine: a window of their kind (double-buffered RGB,
// 300 x 300) that only clears and swaps on every idle call.
//
// Built a second time with CLEAR_BY_SHELL as the naive baseline: the same, plus the command
// interpreter started on every frame to clear the console, as a console design that runs a
// shell per frame would.
#include <GL/glut.h>
#include <cstdlib>

static void drawEmptyFrame() {
    glClear(GL_COLOR_BUFFER_BIT);
    glutSwapBuffers();
#ifdef CLEAR_BY_SHELL
    if (std::system("clear") != 0) {
        // The console is left as it is, as the naive design would.
    }
#endif
}

int main(int argc, char **argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    glutInitWindowSize(300, 300);
    glutCreateWindow("bench: empty frames");
    glutDisplayFunc(drawEmptyFrame);
    glutIdleFunc(drawEmptyFrame);
    glutMainLoop();
    return 0;
}
