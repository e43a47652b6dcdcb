// twinball's GL floor: the program's own ball list and view, and the window half of its
// frame, drawn on every idle call and nothing else: no motion step, no redisplay request, no
// console. The pictures are the ones the program draws, one whole period of its motion taken
// before the loop starts, since where the ball is changes what the rasterizer has to fill.
// What twinball runs below this rate is what its own code adds.
#include "twinball.h"

#include <GL/glut.h>

struct Picture {
    float ballX, ballY;
};

// 80 steps across and back, 24 between two bounces: the motion repeats every 240 steps.
const int PERIOD = 240;
static Picture pictures[PERIOD];
static int next = 0;

// twinball's onDisplay up to the swap; the console work that follows it there is left out.
static void drawNextPicture() {
    const Picture &picture = pictures[next];
    next = (next + 1) % PERIOD;
    glClear(GL_COLOR_BUFFER_BIT);
    glPushMatrix();
    glTranslatef(picture.ballX, picture.ballY, 0);
    glCallList(ballList);
    glPopMatrix();
    glFlush();
    glutSwapBuffers();
}

int main(int argc, char **argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    glutCreateWindow("bench: twinball floor");
    ballList = buildBallList();
    glShadeModel(GL_FLAT);
    glOrtho(X_MIN * 1.5, X_MAX * 1.5, Y_MIN * 1.5, Y_MAX * 1.5, -6, 6);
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
