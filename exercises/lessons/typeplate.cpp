// typeplate as the checker drives it: its window, single-buffered, and GLUT's default reshape;
// no keys, no motion: a picture is a repaint, after others or at another size.
#include "../checker.h"

#include "typeplate.h"

static int width() {
    return WINDOW_WIDTH;
}

static int height() {
    return WINDOW_HEIGHT;
}

const Lesson lesson = {"typeplate", DISPLAY_MODE, WINDOW_TITLE, width,   height,
                       initScene,   onDisplay,    nullptr,      nullptr, nullptr};
