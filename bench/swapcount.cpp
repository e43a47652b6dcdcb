// Preloaded into a program under measurement (LD_PRELOAD): passes every glutSwapBuffers on
// to GLUT and counts it in the file named by BENCH_COUNTER, which the benchmark maps too.
// The program is the one a user runs; it has no option or log for this.
#include "swapcount.h"

#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

SwapCounter *mapCounter() {
    const char *path = std::getenv("BENCH_COUNTER");
    if (path == nullptr) {
        return nullptr;
    }
    const int fd = open(path, O_RDWR);
    if (fd < 0) {
        return nullptr;
    }
    void *shared = mmap(nullptr, sizeof(SwapCounter), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    return shared == MAP_FAILED ? nullptr : static_cast<SwapCounter *>(shared);
}

} // namespace

extern "C" void glutSwapBuffers() {
    using Swap = void (*)();
    static const Swap glutsOwn = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "glutSwapBuffers"));
    static SwapCounter *const counter = mapCounter();
    glutsOwn();
    if (counter != nullptr) {
        if (counter->frames.load(std::memory_order_relaxed) == 0) {
            counter->firstFrameNs.store(monotonicNs(), std::memory_order_relaxed);
        }
        counter->frames.fetch_add(1, std::memory_order_release);
    }
}
