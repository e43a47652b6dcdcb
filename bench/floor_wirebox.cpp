// wirebox's GL floor: the program's own frame (onDisplay: viewport, projection and culling
// from the view state, the six faces as outlines) drawn on every idle call and nothing
// else: no key, no console. The pictures are the ones that holding x down makes the program
// draw, a whole turn of 72 steps taken before the loop starts (their panels go to the
// console then, once).
#include "wirebox.h"

#include <GL/glut.h>

// 72 steps of 5 degrees: one whole turn about the x axis.
const int PERIOD = 72;
static float angles[PERIOD];
static int next = 0;

static void drawNextPicture() {
    angleX = angles[next];
    next = (next + 1) % PERIOD;
    onDisplay();
}

int main(int argc, char **argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE);
    glutInitWindowSize(windowWidth, windowHeight);
    glutCreateWindow("bench: wirebox floor");
    initScene();
    for (float &angle : angles) {
        onKey('x', 0, 0);
        angle = angleX;
    }
    glutDisplayFunc(drawNextPicture);
    glutIdleFunc(drawNextPicture);
    glutMainLoop();
    return 0;
}
