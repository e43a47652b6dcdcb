// Preloaded into a program by docs/screenshots.sh (LD_PRELOAD), so that its pictures are taken
// at fixed steps of the motion rather than at times. The program itself is unchanged: this
// library stands between it and four GLUT and GL calls.
//
//   glutIdleFunc      the program's idle callback (one step of its motion) runs only while
//                     the steps done are fewer than the number in STEPPER_DIR/target;
//                     otherwise the motion holds and the event loop goes on (keys, resizes)
//   glutKeyboardFunc  every key the program has handled is counted
//   glutSwapBuffers   every picture shown is counted, with the viewport it was drawn in
//   glFlush           the same, for a single-buffered window
//   write             the program's console screens (standard output) are counted
//
// After each of these, STEPPER_DIR/status holds one line, replaced whole (written aside,
// then renamed):
//   <steps done> <steps shown> <pictures> <keys> <viewport width> <viewport height>
// "Steps shown" is the number of steps whose picture has been drawn completely, the
// display callback and all it wrote to the console included. Before the status changes, the
// X server has drawn every picture sent so far and, with STEPPER_TERMINAL_SYNC set, the
// program has written its console frame of the step.
#include <GL/gl.h>
#include <GL/glut.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace {

using Callback = void (*)();
using KeyCallback = void (*)(unsigned char, int, int);

Callback programIdle = nullptr;
KeyCallback programKey = nullptr;
long stepsDone = 0;
long stepsShown = -1;
long pictures = 0;
long keys = 0;
GLint viewport[4] = {0, 0, 0, 0};
bool drawnSinceStep = false;

template <typename Function> Function next(const char *name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

const char *folder() {
    static const char *const dir = std::getenv("STEPPER_DIR");
    return dir;
}

// The X server has carried out every request so far, the last picture's included. Xlib is
// reached through the process's own symbols: the program has it loaded through GLUT.
void syncWithServer() {
    using CurrentDisplay = void *(*)();
    using Sync = int (*)(void *, int);
    static const auto currentDisplay =
        reinterpret_cast<CurrentDisplay>(dlsym(RTLD_DEFAULT, "glXGetCurrentDisplay"));
    static const auto sync = reinterpret_cast<Sync>(dlsym(RTLD_DEFAULT, "XSync"));
    void *display = currentDisplay != nullptr ? currentDisplay() : nullptr;
    if (display != nullptr && sync != nullptr) {
        sync(display, 0);
    }
}

// With STEPPER_TERMINAL_SYNC set, a step counts as shown only once the program has also
// written its console frame for it: the console shows the newest frame when the terminal can
// take one, so while the motion holds the program keeps drawing its held state, as its own
// idle step would.
bool terminalSync() {
    static const bool wanted = std::getenv("STEPPER_TERMINAL_SYNC") != nullptr;
    return wanted;
}

long consoleWrites = 0;
long writesAtStep = 0;

void writeStatus() {
    if (folder() == nullptr) {
        return;
    }
    char path[4096];
    char aside[4096];
    std::snprintf(path, sizeof path, "%s/status", folder());
    std::snprintf(aside, sizeof aside, "%s/status.new", folder());
    FILE *file = std::fopen(aside, "w");
    if (file == nullptr) {
        return;
    }
    std::fprintf(file, "%ld %ld %ld %ld %d %d\n", stepsDone, stepsShown, pictures, keys,
                 viewport[2], viewport[3]);
    std::fclose(file);
    std::rename(aside, path);
}

// The number of steps the script allows so far; none while it has not said.
long target() {
    if (folder() == nullptr) {
        return 0;
    }
    char path[4096];
    std::snprintf(path, sizeof path, "%s/target", folder());
    FILE *file = std::fopen(path, "r");
    if (file == nullptr) {
        return 0;
    }
    long steps = 0;
    if (std::fscanf(file, "%ld", &steps) != 1) {
        steps = 0;
    }
    std::fclose(file);
    return steps;
}

void pictureShown() {
    syncWithServer();
    glGetIntegerv(GL_VIEWPORT, viewport);
    pictures++;
    drawnSinceStep = true;
    writeStatus();
}

void steppedIdle() {
    if (drawnSinceStep && (!terminalSync() || consoleWrites > writesAtStep)) {
        // The display callback has returned since the last step: its picture and console
        // output are complete.
        drawnSinceStep = false;
        stepsShown = stepsDone;
        writeStatus();
    }
    if (stepsDone < target()) {
        stepsDone++;
        writesAtStep = consoleWrites;
        programIdle();
        writeStatus();
    } else {
        if (terminalSync()) {
            static const auto postRedisplay =
                reinterpret_cast<Callback>(dlsym(RTLD_DEFAULT, "glutPostRedisplay"));
            postRedisplay();
        }
        usleep(2000);
    }
}

void countedKey(unsigned char key, int x, int y) {
    programKey(key, x, y);
    syncWithServer();
    keys++;
    writeStatus();
}

} // namespace

// Every write to standard output is a console screen of the program's.
extern "C" ssize_t write(int fd, const void *bytes, size_t count) {
    static const auto libcs = next<ssize_t (*)(int, const void *, size_t)>("write");
    if (fd == STDOUT_FILENO) {
        consoleWrites++;
    }
    return libcs(fd, bytes, count);
}

extern "C" void glutIdleFunc(Callback callback) {
    static const auto glutsOwn = next<void (*)(Callback)>("glutIdleFunc");
    programIdle = callback;
    glutsOwn(callback != nullptr ? steppedIdle : nullptr);
}

extern "C" void glutKeyboardFunc(KeyCallback callback) {
    static const auto glutsOwn = next<void (*)(KeyCallback)>("glutKeyboardFunc");
    programKey = callback;
    glutsOwn(callback != nullptr ? countedKey : nullptr);
}

extern "C" void glutSwapBuffers() {
    static const auto glutsOwn = next<Callback>("glutSwapBuffers");
    glutsOwn();
    pictureShown();
}

// A double-buffered picture is shown by its swap, not by the flush before it.
extern "C" void glFlush() {
    static const auto glsOwn = next<Callback>("glFlush");
    glsOwn();
    GLboolean doubleBuffered = GL_FALSE;
    glGetBooleanv(GL_DOUBLEBUFFER, &doubleBuffered);
    if (doubleBuffered == GL_FALSE) {
        pictureShown();
    }
}
