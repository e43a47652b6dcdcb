// Preloaded into a program by docs/screenshots.sh (LD_PRELOAD), so that its pictures are taken
// at fixed steps of the motion rather than at times. The program itself is unchanged: this
// library stands between it and five GLUT and GL calls and the C library's write.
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
//
// With STEPPER_HOLD="R F", glutDisplayFunc too: the repaints are counted, and the program
// stops in the middle of its R-th, right after the F-th glFlush of that repaint (its own, not
// the one GLUT makes inside glutSwapBuffers), or at its end if it flushes fewer times. What it
// has drawn so far is then on the X server, STEPPER_DIR/held holds "<repaint> <flushes>", and
// the program stays there until it is ended. So that nothing but the program's own repaint
// changes the window, each repaint before the R-th asks for the next one itself, as an
// uncovered window would.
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
Callback programDisplay = nullptr;
long repaints = 0;
long flushesInRepaint = 0;
bool swapping = false;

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

struct Hold {
    long repaint = 0; // none
    long flush = 0;
};

const Hold &hold() {
    static const Hold wanted = [] {
        Hold parsed;
        const char *text = std::getenv("STEPPER_HOLD");
        if (text == nullptr || std::sscanf(text, "%ld %ld", &parsed.repaint, &parsed.flush) != 2) {
            parsed = Hold();
        }
        return parsed;
    }();
    return wanted;
}

// Never returns: the program is ended by a signal while it stands here.
void holdHere() {
    syncWithServer();
    char path[4096];
    char aside[4096];
    std::snprintf(path, sizeof path, "%s/held", folder());
    std::snprintf(aside, sizeof aside, "%s/held.new", folder());
    if (FILE *file = std::fopen(aside, "w")) {
        std::fprintf(file, "%ld %ld\n", repaints, flushesInRepaint);
        std::fclose(file);
        std::rename(aside, path);
    }
    for (;;) {
        pause();
    }
}

void countedDisplay() {
    repaints++;
    flushesInRepaint = 0;
    programDisplay();
    if (repaints == hold().repaint) {
        holdHere();
    }
    static const auto postRedisplay =
        reinterpret_cast<Callback>(dlsym(RTLD_DEFAULT, "glutPostRedisplay"));
    postRedisplay();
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

extern "C" void glutDisplayFunc(Callback callback) {
    static const auto glutsOwn = next<void (*)(Callback)>("glutDisplayFunc");
    if (hold().repaint > 0 && folder() != nullptr && callback != nullptr) {
        programDisplay = callback;
        glutsOwn(countedDisplay);
    } else {
        glutsOwn(callback);
    }
}

extern "C" void glutSwapBuffers() {
    static const auto glutsOwn = next<Callback>("glutSwapBuffers");
    swapping = true;
    glutsOwn();
    swapping = false;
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
    if (programDisplay != nullptr && !swapping && repaints == hold().repaint &&
        ++flushesInRepaint == hold().flush) {
        holdHere();
    }
}
