// checkerball's GL floor: the program's own GL state (initScene) and its own picture (onDisplay:
// the grid's lines, then the ball's display list under its transforms), drawn on every idle call
// and nothing else. The pictures are the ones the program draws, one whole period of its
// motion taken before the loop starts, since where the ball is changes what the rasterizer
// has to fill. What checkerball runs below this rate is what its own code adds.
#include "checkerball.h"

#include <GL/glut.h>

struct Picture {
    float spinAngle, ballX, ballY;
};

// 80 steps across and back, 24 between two bounces: the motion repeats every 240 steps.
const int PERIOD = 240;
static Picture pictures[PERIOD];
static int next = 0;

static void drawNextPicture() {
    const Picture &picture = pictures[next];
    next = (next + 1) % PERIOD;
    spinAngle = picture.spinAngle;
    ballX = picture.ballX;
    ballY = picture.ballY;
    onDisplay();
}

int main(int argc, char **argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    glutCreateWindow("bench: checkerball floor");
    initScene();
    // The first fall from the start position is not part of the period.
    for (int step = 0; step < PERIOD; step++) {
        onIdle();
    }
    for (Picture &picture : pictures) {
        onIdle();
        picture = {spinAngle, ballX, ballY};
    }
    glutDisplayFunc(onDisplay);
    glutReshapeFunc(onReshape);
    glutIdleFunc(drawNextPicture);
    glutMainLoop();
    return 0;
}
