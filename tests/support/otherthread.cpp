// Preloaded into a console program by the tests (LD_PRELOAD): a thread such as a GUI toolkit or
// a GL driver may start, one that blocks no signal, and a stack overflow on demand. The program
// itself is unchanged.
//
//   OTHER_THREAD_FILE  the thread's id is written there once the thread runs, for tgkill
//   OFF_THREAD_FILE    created as soon as anything but the program's first thread writes to
//                      standard output: a handler that ran on the wrong thread
//   OVERFLOW_FILE      once this file exists, the next picture the program shows
//                      (glutSwapBuffers) first recurses until the stack runs out
//   FAULT_FILE         a SIGSEGV handler in place before the program's, as a crash reporter's
//                      or a sanitizer's is: it writes there how its signal came (si_code: above
//                      0 for the kernel's own fault, 0 or below for a signal sent), then takes
//                      the default action back and returns
//   END_THREAD_FILE    once this file exists, the next picture the program shows ends the
//                      program's first thread (pthread_exit); the process runs on
#include <GL/glut.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using WriteFunction = ssize_t (*)(int, const void *, size_t);
using SwapFunction = void (*)();

WriteFunction realWrite = nullptr;
SwapFunction realSwap = nullptr;
const char *offThreadFile = nullptr;
const char *overflowFile = nullptr;
const char *faultFile = nullptr;
const char *endThreadFile = nullptr;
// Deeper than any stack: it only keeps the recursion from being infinite to the compiler.
volatile int deepest = 1 << 30;

long threadId() {
    return syscall(SYS_gettid);
}

// A number in decimal, without stdio, for a signal handler; returns its length.
int decimal(long value, char *text) {
    char digits[24];
    int length = 0;
    const bool negative = value < 0;
    for (long rest = negative ? -value : value; rest > 0 || length == 0; rest /= 10) {
        digits[length++] = static_cast<char>('0' + rest % 10);
    }
    int used = 0;
    if (negative) {
        text[used++] = '-';
    }
    while (length > 0) {
        text[used++] = digits[--length];
    }
    return used;
}

// Written aside and renamed, so that a reader finds the whole text or none.
void writeFile(const char *path, const char *text, int length) {
    char temporary[4096];
    int used = 0;
    for (; path[used] != '\0' && used < 4000; used++) {
        temporary[used] = path[used];
    }
    for (const char *tail = ".new"; *tail != '\0'; tail++) {
        temporary[used++] = *tail;
    }
    temporary[used] = '\0';
    const int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    realWrite(fd, text, static_cast<size_t>(length));
    close(fd);
    rename(temporary, path);
}

void recordFault(int signalNumber, siginfo_t *info, void * /*context*/) {
    char text[24];
    writeFile(faultFile, text, decimal(info->si_code, text));
    signal(signalNumber, SIG_DFL);
}

void *waitForSignals(void * /*unused*/) {
    sigset_t none;
    sigemptyset(&none);
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    if (const char *path = std::getenv("OTHER_THREAD_FILE")) {
        char text[24];
        writeFile(path, text, decimal(threadId(), text));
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
    faultFile = std::getenv("FAULT_FILE");
    endThreadFile = std::getenv("END_THREAD_FILE");
    if (faultFile != nullptr) {
        // On the alternate stack, where the program has one: a stack overflow leaves no other.
        struct sigaction action {};
        action.sa_sigaction = recordFault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigaction(SIGSEGV, &action, nullptr);
    }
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
    if (endThreadFile != nullptr && access(endThreadFile, F_OK) == 0) {
        pthread_exit(nullptr);
    }
    realSwap();
}
