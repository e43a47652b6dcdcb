// twinball as the checker drives it: GLUT's default window of 300 x 300, the keys at step 0,
// then the steps of the motion. Its console output goes to the check's log.
#include "../checker.h"

#include "twinball.h"

static int side() {
    return 300;
}

const Lesson lesson = {"twinball",   GLUT_DOUBLE | GLUT_RGB,
                       WINDOW_TITLE, side,
                       side,         initScene,
                       onDisplay,    onKey,
                       onIdle,       nullptr};
