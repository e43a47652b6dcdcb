/*
 * Opens a GLUT window inside the test process, runs its event loop in short slices, and reads back
 * its picture or what an action prints. Here callbacks get their events while pumpEvents runs, so
 * opening and resizing both end with it. The grab takes whichever GL display and drawable are
 * current.
 */
#include "glwindow.h"

#include "clock.h"
#include "xwindow.h"

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

void openTestWindow(const char *title, unsigned mode, int width, int height, void (*display)()) {
    static char name[] = "test";
    static char *argv[] = {name, nullptr};
    int argc = 1;
    glutInit(&argc, argv);
    glutInitDisplayMode(mode);
    if (width > 0) {
        glutInitWindowSize(width, height);
    }
    glutInitWindowPosition(20, 20);
    glutCreateWindow(title);
    glutDisplayFunc(display);
    // GLUT returns from its loop when asked to, so a test can pump events and go on.
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    pumpEvents(300);
}

void pumpEvents(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        glutMainLoopEvent();
        usleep(5000);
    }
}

Image grabTestWindow() {
    glFinish();
    // GLUT's own connection: the grab is ordered after the picture the swap sent.
    return grabWindow(glXGetCurrentDisplay(), glXGetCurrentDrawable());
}

void resizeTestWindow(int width, int height) {
    glutReshapeWindow(width, height);
    // No sleep between looks, as the condition itself pumps for 10 ms. After 2 s the call goes on
    // with whatever size there is.
    waitUntil(
        [&] {
            pumpEvents(10);
            return glutGet(GLUT_WINDOW_WIDTH) == width && glutGet(GLUT_WINDOW_HEIGHT) == height;
        },
        2000, 0);
    pumpEvents(100);
}

std::string captureStdout(const std::function<void()> &action) {
    // Text buffered earlier must go to the old output, not into the capture.
    std::fflush(stdout);
    FILE *file = std::tmpfile();
    if (file == nullptr) {
        throw std::runtime_error("no temporary file");
    }
    const int saved = dup(STDOUT_FILENO);
    // Swapping the descriptor, not the stream, also catches output that goes straight through
    // write().
    dup2(fileno(file), STDOUT_FILENO);
    action();
    // Still buffered text has to reach the file before the descriptor is put back.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string text;
    std::rewind(file);
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, n);
    }
    std::fclose(file);
    return text;
}
