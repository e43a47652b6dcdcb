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
//
// After each of these, STEPPER_DIR/status holds one line, replaced whole (written aside,
// then renamed):
//   <steps done> <steps shown> <pictures> <keys> <viewport width> <viewport height>
// "Steps shown" is the number of steps whose picture has been drawn completely, the
// display callback and all it wrote to the console included. Before the status changes, the
// X server has drawn every picture sent so far and, with STEPPER_TERMINAL_SYNC set, the
// terminal on standard output has taken in all the program wrote to it.
#include <GL/gl.h>
#include <GL/glut.h>

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <poll.h>
#include <termios.h>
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

// With STEPPER_TERMINAL_SYNC set, the terminal on standard output has taken in all the
// program wrote to it: it answers a status request (ESC [ 5 n, answered by ESC [ 0 n) only
// after everything before it. Echo is off for the answer, so it never shows.
void syncWithTerminal() {
    static const bool wanted = std::getenv("STEPPER_TERMINAL_SYNC") != nullptr &&
                               isatty(STDIN_FILENO) != 0 && isatty(STDOUT_FILENO) != 0;
    if (!wanted) {
        return;
    }
    std::fflush(stdout);
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) {
        return;
    }
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    quiet.c_cc[VMIN] = 0;
    quiet.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    const char request[] = "\033[5n";
    if (write(STDOUT_FILENO, request, sizeof request - 1) == sizeof request - 1) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        char c = 0;
        while (c != 'n' && poll(&input, 1, 5000) == 1 && read(STDIN_FILENO, &c, 1) == 1) {
        }
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
}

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
    if (drawnSinceStep) {
        // The display callback has returned since the last step: its picture and console
        // output are complete.
        drawnSinceStep = false;
        syncWithTerminal();
        stepsShown = stepsDone;
        writeStatus();
    }
    if (stepsDone < target()) {
        stepsDone++;
        programIdle();
        writeStatus();
    } else {
        usleep(2000);
    }
}

void countedKey(unsigned char key, int x, int y) {
    programKey(key, x, y);
    syncWithServer();
    syncWithTerminal();
    keys++;
    writeStatus();
}

} // namespace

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
