/*
 * Runs one program under observation and turns what was observed into a Result. Bench::measure
 * maps a shared counter file, starts the program on a pseudo-terminal, waits for its first frame,
 * optionally sends keys, and takes a sample at each end of the measuring window. The figures are
 * differences between those two samples, so that work done during start-up and warm-up stays out
 * of the rates. The counter, the console byte count and the key count are atomics, since another
 * process or thread changes them while the measuring thread reads. The counter file must outlive
 * the program, and the key thread must end before the program is stopped.
 */
#include "measure.h"
#include "ptychild.h"
#include "swapcount.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <new>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Wall-clock time in microseconds. It is needed only to match the time stamps of a trace, which
// strace -ttt writes as seconds since the epoch; durations are taken from monotonicNs() instead,
// which a clock adjustment cannot bend.
std::int64_t realtimeUs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// CPU time a process has run, all its threads together, in ns (the kernel's scheduler
// accounting, finer than the clock ticks of /proc/PID/stat).
std::int64_t cpuNs(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::int64_t total = 0;
    DIR *dir = opendir(tasks.c_str());
    // A process that is gone, or the pid -1 that stands for no local X server, has no such
    // directory and counts as 0 ns, so its CPU figures come out as 0 and the run goes on.
    if (dir == nullptr) {
        return 0;
    }
    while (const dirent *task = readdir(dir)) {
        if (task->d_name[0] == '.') {
            continue;
        }
        std::ifstream schedstat(tasks + "/" + task->d_name + "/schedstat");
        std::int64_t ns = 0;
        // The first number in schedstat is the time spent on a CPU. A thread that ended after it
        // was listed yields no number and adds nothing.
        if (schedstat >> ns) {
            total += ns;
        }
    }
    closedir(dir);
    return total;
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The swap counter's file, mapped here while the program maps it too.
class CounterFile {
  public:
    CounterFile() {
        // A writable array, not a pointer to a literal, because mkstemp writes the name it chose
        // over the X characters.
        char name[] = "/tmp/bench-counter-XXXXXX";
        const int fd = mkstemp(name);
        // The new file is empty, and touching a mapped page beyond a file's end raises SIGBUS, so
        // it gets its full size before it is mapped.
        if (fd < 0 || ftruncate(fd, sizeof(SwapCounter)) != 0) {
            throw std::runtime_error("cannot make the counter file");
        }
        path = name;
        void *shared =
            mmap(nullptr, sizeof(SwapCounter), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        // The mapping stays valid without the descriptor.
        close(fd);
        if (shared == MAP_FAILED) {
            throw std::runtime_error("cannot map the counter file");
        }
        // Constructs the counter in the shared memory itself, before the program is started, so
        // the program finds it initialized.
        counter = new (shared) SwapCounter{};
    }
    ~CounterFile() {
        munmap(counter, sizeof(SwapCounter));
        unlink(path.c_str());
    }
    CounterFile(const CounterFile &) = delete;
    CounterFile &operator=(const CounterFile &) = delete;

    std::string path;
    SwapCounter *counter = nullptr;
};

// A program with a raw pseudo-terminal as its console (no echo, no output processing, so the
// bytes read are the bytes written), drained by a thread that counts them.
class ConsoleChild {
  public:
    ConsoleChild(const std::vector<std::string> &argv,
                 const std::vector<std::pair<std::string, std::string>> &environment) {
        // The terminal is 80 columns by 25 rows.
        const PtyChild child = startOnPty(argv, 80, 25, true, environment);
        pid = child.pid;
        master = child.master;
        // Started last, when master is set, since the thread reads it at once. Constant draining
        // keeps the program from blocking on a full terminal buffer, which would slow its frames.
        // The thread holds this, so the object must stay where it is, hence no copying.
        reader = std::thread([this] {
            char buffer[65536];
            for (;;) {
                const ssize_t n = read(master, buffer, sizeof buffer);
                if (n > 0) {
                    bytes.fetch_add(static_cast<std::uint64_t>(n));
                } else if (n < 0 && errno == EINTR) {
                    continue;
                } else {
                    return; // EIO: every process of the session has closed the terminal
                }
            }
        });
    }
    ~ConsoleChild() {
        stop();
    }
    ConsoleChild(const ConsoleChild &) = delete;
    ConsoleChild &operator=(const ConsoleChild &) = delete;

    void type(const std::string &text) const {
        if (write(master, text.data(), text.size()) < 0) {
            throw std::runtime_error("cannot type into the terminal");
        }
    }

    bool exited() const {
        int status = 0;
        return waitpid(pid, &status, WNOHANG) == pid;
    }

    // Ends the program and everything it started (its process group); returns its peak
    // resident memory in KiB.
    long stop() {
        // The order matters. Killing the group closes the terminal's last users, which makes the
        // reader's read() fail and lets join() return; only then is master closed, so the reader
        // never uses a closed descriptor. Each step resets its own state, so the destructor's call
        // after an explicit stop() does nothing and returns 0.
        long peakKiB = 0;
        if (pid > 0) {
            kill(-pid, SIGKILL);
            int status = 0;
            rusage usage{};
            // wait4 rather than waitpid, because it also delivers the resource usage of the
            // process it reaps.
            if (wait4(pid, &status, 0, &usage) == pid) {
                peakKiB = usage.ru_maxrss;
            }
            pid = -1;
        }
        if (reader.joinable()) {
            reader.join();
        }
        if (master >= 0) {
            close(master);
            master = -1;
        }
        return peakKiB;
    }

    pid_t pid = -1;
    int master = -1;
    std::atomic<std::uint64_t> bytes{0};

  private:
    std::thread reader;
};

// Readings taken together at one moment; only differences between two of them are used.
struct Sample {
    std::uint64_t frames;
    std::uint64_t bytes;
    std::uint64_t keys;
    std::int64_t monotonic;
    std::int64_t realtime;
    std::int64_t programCpu;
    std::int64_t xServerCpu;
};

// write() and writev() calls to standard output and their bytes between two times, from a
// trace written by strace -ttt.
void countConsoleWrites(const std::string &tracePath, std::int64_t fromUs, std::int64_t toUs,
                        double &calls, double &bytesWritten) {
    std::ifstream trace(tracePath);
    std::string line;
    calls = 0;
    bytesWritten = 0;
    while (std::getline(trace, line)) {
        // A line such as 1700000000.250000 write(1, "ab", 2) = 2 splits at its first space: the
        // time comes before it and the call after it. The "1," in the compared text limits the
        // count to standard output.
        const size_t call = line.find(' ');
        if (call == std::string::npos || (line.compare(call + 1, 8, "write(1,") != 0 &&
                                          line.compare(call + 1, 9, "writev(1,") != 0)) {
            continue;
        }
        const auto at = static_cast<std::int64_t>(std::stod(line.substr(0, call)) * 1e6);
        // Searched from the end, because the written text quoted earlier in the line may contain "
        // = " too.
        const size_t result = line.rfind(" = ");
        if (at < fromUs || at > toUs || result == std::string::npos) {
            continue;
        }
        calls += 1;
        bytesWritten += std::stod(line.substr(result + 3));
    }
}

} // namespace

pid_t xServerPid() {
    const char *display = std::getenv("DISPLAY");
    // Only a display that starts with a colon is on a local socket. For ":1.0" atoi stops at the
    // dot and gives 1, hence the socket X1.
    if (display == nullptr || display[0] != ':') {
        return -1;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%d",
                  std::atoi(display + 1));
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ucred peer{};
    socklen_t size = sizeof peer;
    // The && chain stops at the first failing step, so peer is used only when the kernel has
    // filled it in.
    const bool found = fd >= 0 &&
                       connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                       getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return found ? peer.pid : -1;
}

Bench::Bench(Options options, std::string preload)
    : options(options), preload(std::move(preload)) {}

Result Bench::measure(const Program &program, Drive drive, bool traced) {
    // Declared before child, so it is destroyed after it: the program is dead before its counter
    // is unmapped and the file removed, also when an exception ends the run.
    CounterFile counterFile;
    SwapCounter &counter = *counterFile.counter;
    const std::string tracePath = counterFile.path + ".trace";
    std::vector<std::string> argv = {program.path};
    std::vector<std::pair<std::string, std::string>> environment = {
        {"BENCH_COUNTER", counterFile.path}, {"TERM", "xterm-256color"}, {"LC_ALL", "C.UTF-8"}};
    // The -E option sets LD_PRELOAD for the traced program alone, so strace itself does not load
    // the swap counter. The child process is then strace, so the CPU and memory figures of such a
    // run are strace's; the report takes only write counts from it.
    if (traced) {
        // Only the program's main thread, which does all of its console output.
        argv = {"strace",      "-qq", "-ttt",    "-e", "trace=write,writev",    "-e",
                "signal=none", "-o",  tracePath, "-E", "LD_PRELOAD=" + preload, program.path};
    } else {
        environment.emplace_back("LD_PRELOAD", preload);
    }

    // The last run's process and window are gone, and so is the work of taking them down.
    sleepMs(200);
    const std::int64_t launched = monotonicNs();
    ConsoleChild child(argv, environment);
    if (program.keyInConsole) {
        child.type("k");
    }
    // Polls about every millisecond, and gives up after some 30 seconds or as soon as the child
    // has ended. A non-zero count is taken to mean that firstFrameNs is set, so the counter has to
    // store the time first.
    for (int waited = 0; counter.frames.load() == 0; waited++) {
        if (waited > 30000 || child.exited()) {
            throw std::runtime_error(program.name + " drew no frame");
        }
        sleepMs(1);
    }
    Result result;
    result.startupMs = static_cast<double>(counter.firstFrameNs.load() - launched) / 1e6;

    std::atomic<std::uint64_t> keysSent{0};
    std::atomic<bool> keysDone{false};
    std::thread keys;
    if (drive != Drive::Nothing) {
        const Window window = findWindow(x.display, program.title, 10000);
        if (window == 0) {
            throw std::runtime_error("no window titled " + program.title);
        }
        if (drive == Drive::Mirror) {
            sendKey(x.display, window, "c");
        } else {
            // A held key that repeats as fast as the program takes it: a few presses
            // always wait in its queue, and never more.
            keys = std::thread([&, window] {
                const std::uint64_t framesBefore = counter.frames.load();
                while (!keysDone.load()) {
                    // Assumes a frame for each key. With 10 frames drawn since the thread began,
                    // keys go out until 14 have been sent, which leaves about 4 waiting. The
                    // thread is the only user of x.display here until it is joined.
                    if (keysSent.load() < counter.frames.load() - framesBefore + 4) {
                        sendKey(x.display, window, "x");
                        keysSent.fetch_add(1);
                    } else {
                        std::this_thread::sleep_for(std::chrono::microseconds(50));
                    }
                }
            });
        }
    }

    const auto sample = [&] {
        Sample now{};
        now.frames = counter.frames.load();
        now.bytes = child.bytes.load();
        now.keys = keysSent.load();
        now.monotonic = monotonicNs();
        now.realtime = realtimeUs();
        now.programCpu = cpuNs(child.pid);
        now.xServerCpu = cpuNs(xServer);
        return now;
    };
    sleepMs(options.warmupMs);
    const Sample begin = sample();
    sleepMs(options.measureMs);
    const Sample end = sample();
    // Cleared for stopping only after the end sample, so keys flow through the whole window, and
    // joined before child.stop(), so none is sent to a window that is gone.
    keysDone = true;
    if (keys.joinable()) {
        keys.join();
    }
    result.peakMiB = static_cast<double>(child.stop()) / 1024;

    const double seconds = static_cast<double>(end.monotonic - begin.monotonic) / 1e9;
    const auto frames = static_cast<double>(end.frames - begin.frames);
    result.framesPerSecond = frames / seconds;
    result.keysPerSecond = static_cast<double>(end.keys - begin.keys) / seconds;
    // A run without a frame in the window divides by 1 instead of 0, here and in the other
    // per-frame figures.
    result.bytesPerFrame = static_cast<double>(end.bytes - begin.bytes) / std::max(frames, 1.0);
    result.cpuMsPerFrame =
        static_cast<double>(end.programCpu - begin.programCpu) / 1e6 / std::max(frames, 1.0);
    result.xServerMsPerFrame =
        static_cast<double>(end.xServerCpu - begin.xServerCpu) / 1e6 / std::max(frames, 1.0);
    if (traced) {
        double calls = 0;
        double written = 0;
        // Replaces the byte count seen at the terminal with the one from the trace, so calls and
        // bytes cover the same writes.
        countConsoleWrites(tracePath, begin.realtime, end.realtime, calls, written);
        result.writesPerFrame = calls / std::max(frames, 1.0);
        result.bytesPerFrame = written / std::max(frames, 1.0);
        unlink(tracePath.c_str());
    }
    return result;
}
