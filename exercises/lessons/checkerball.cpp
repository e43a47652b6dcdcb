// checkerball as the checker drives it: GLUT's default window of 300 x 300 (or the picture's
// size) and its reshape, then the steps of the motion.
#include "../checker.h"

#include "checkerball.h"
#include "glut_platform.h"

static int side() {
    return 300;
}

const Lesson lesson = {"checkerball", GLUT_DOUBLE | GLUT_RGB,
                       WINDOW_TITLE,  side,
                       side,          initScene,
                       onDisplay,     onKey,
                       onIdle,        onReshape};
