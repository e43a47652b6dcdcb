// Preloaded into a console program by the tests (LD_PRELOAD): a thread such as a GUI toolkit or
// a GL driver may start, one that blocks no signal, and a stack overflow on demand. The program
// itself is unchanged.
//
//   OTHER_THREAD_FILE  the thread's id is written there once the thread runs, for tgkill
//   OFF_THREAD_FILE    created as soon as anything but the program's first thread writes to
//                      standard output: a handler that ran on the wrong thread
//   OVERFLOW_FILE      once this file exists, the next picture the program shows
//                      (glutSwapBuffers) first recurses until the stack runs out
#include <GL/glut.h>

#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using WriteFunction = ssize_t (*)(int, const void *, size_t);
using SwapFunction = void (*)();

WriteFunction realWrite = nullptr;
SwapFunction realSwap = nullptr;
const char *offThreadFile = nullptr;
const char *overflowFile = nullptr;
// Deeper than any stack: it only keeps the recursion from being infinite to the compiler.
volatile int deepest = 1 << 30;

long threadId() {
    return syscall(SYS_gettid);
}

void *waitForSignals(void * /*unused*/) {
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    if (const char *path = std::getenv("OTHER_THREAD_FILE")) {
        char digits[24];
        int length = 0;
        for (long id = threadId(); id > 0 || length == 0; id /= 10) {
            digits[length++] = static_cast<char>('0' + id % 10);
        }
        char text[24];
        for (int i = 0; i < length; i++) {
            text[i] = digits[length - 1 - i];
        }
        // Written aside and renamed, so that a reader finds the whole number or none.
        const std::string temporary = std::string(path) + ".new";
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        realWrite(fd, text, static_cast<size_t>(length));
        close(fd);
        rename(temporary.c_str(), path);
    }
    for (;;) {
        pause();
    }
}

// Each frame as deep as a real one would be, so that the compiler can neither fold the
// recursion into a loop nor drop the frames.
int recurse(int depth) {
    if (depth > deepest) {
        return 0;
    }
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return recurse(depth + 1) + frame[0];
}

__attribute__((constructor)) void startThread() {
    realWrite = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
    realSwap = reinterpret_cast<SwapFunction>(dlsym(RTLD_NEXT, "glutSwapBuffers"));
    offThreadFile = std::getenv("OFF_THREAD_FILE");
    overflowFile = std::getenv("OVERFLOW_FILE");
    pthread_t thread;
    pthread_create(&thread, nullptr, waitForSignals, nullptr);
    pthread_detach(thread);
}

} // namespace

extern "C" ssize_t write(int fd, const void *bytes, size_t length) {
    if (fd == STDOUT_FILENO && threadId() != getpid() && offThreadFile != nullptr) {
        close(open(offThreadFile, O_WRONLY | O_CREAT, 0644));
    }
    return realWrite(fd, bytes, length);
}

extern "C" void glutSwapBuffers() {
    if (overflowFile != nullptr && access(overflowFile, F_OK) == 0) {
        recurse(0);
    }
    realSwap();
}
