// wirebox as the checker drives it: its start-up's window, its keys; no motion.
#include "../checker.h"

#include "glut_platform.h"
#include "wirebox.h"

static int width() {
    return windowWidth;
}

static int height() {
    return windowHeight;
}

const Lesson lesson = {"wirebox", GLUT_DOUBLE, WINDOW_TITLE, width,   height,
                       initScene, onDisplay,   onKey,        nullptr, nullptr};
