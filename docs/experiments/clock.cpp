// Preloaded by docs/screenshots.sh, after docs/stepper.so, into the programs of an experiment
// whose motion follows the clock: glutGet(GLUT_ELAPSED_TIME) answers CLOCK_MS milliseconds
// more at every call, as if each frame came that long after the one before. So the picture at
// a step is the same in every run, whatever the machine's speed. Every other query is GLUT's.
#include <GL/glut.h>

#include <cstdlib>
#include <dlfcn.h>

extern "C" int glutGet(GLenum query) {
    static const auto glutsOwn = reinterpret_cast<int (*)(GLenum)>(dlsym(RTLD_NEXT, "glutGet"));
    if (query != GLUT_ELAPSED_TIME) {
        return glutsOwn(query);
    }
    static const int periodMs = [] {
        const char *text = std::getenv("CLOCK_MS");
        return text != nullptr ? std::atoi(text) : 0;
    }();
    static int nowMs = 0;
    nowMs += periodMs;
    return nowMs;
}
