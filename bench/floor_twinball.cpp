// twinball's GL floor: the program's own ball list and view (initScene), and the window half
// of its frame (drawWindow), drawn on every idle call and nothing else: no motion step, no
// redisplay request, no console. The pictures are the ones the program draws, one whole period of
// its motion taken before the loop starts, since where the ball is changes what the rasterizer has
// to fill. What twinball runs below this rate is what its own code adds.
#include "twinball.h"

#include <GL/glut.h>

struct Picture {
    float ballX, ballY;
};

// 80 steps across and back, 24 between two bounces: the motion repeats every 240 steps.
const int PERIOD = 240;
static Picture pictures[PERIOD];
static int next = 0;

// twinball's onDisplay without the console work that follows the window's picture there.
static void drawNextPicture() {
    const Picture &picture = pictures[next];
    next = (next + 1) % PERIOD;
    ballX = picture.ballX;
    ballY = picture.ballY;
    drawWindow();
}

int main(int argc, char **argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    glutCreateWindow("bench: twinball floor");
    initScene();
    // The first fall from the start position is not part of the period.
    for (int step = 0; step < PERIOD; step++) {
        onIdle();
    }
    for (Picture &picture : pictures) {
        onIdle();
        picture = {ballX, ballY};
    }
    glutDisplayFunc(drawNextPicture);
    glutIdleFunc(drawNextPicture);
    glutMainLoop();
    return 0;
}
