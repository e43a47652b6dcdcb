// The benchmark: runs the real programs on the X server named by $DISPLAY, each with a raw
// pseudo-terminal as its console that a thread reads as fast as it is written, counts their
// frames with the preloaded swap counter, and prints a table of every figure against its
// limit or baseline. A figure is the median over the rounds; a ratio is taken within one
// round, between runs made one right after the other, and its median is shown.
//
//   bench_run [--quick] [--rounds N]
#include "swapcount.h"
#include "xwindow.h"

#include <GL/glut.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <new>
#include <pty.h>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utmp.h>
#include <vector>

namespace {

struct Options {
    int rounds = 7;
    int warmupMs = 500;   // from the first frame (and the key that sets a run up) to measuring
    int measureMs = 1500; // frames are counted over this time
};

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
    if (dir == nullptr) {
        return 0;
    }
    while (const dirent *task = readdir(dir)) {
        if (task->d_name[0] == '.') {
            continue;
        }
        std::ifstream schedstat(tasks + "/" + task->d_name + "/schedstat");
        std::int64_t ns = 0;
        if (schedstat >> ns) {
            total += ns;
        }
    }
    closedir(dir);
    return total;
}

// The X server's process, found as the peer of a connection to its local socket.
pid_t xServerPid() {
    const char *display = std::getenv("DISPLAY");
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
    const bool found = fd >= 0 &&
                       connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                       getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return found ? peer.pid : -1;
}

// The nice value of the benchmark, its programs and its X server, where it may set it.
const int RAISED_PRIORITY = -10;

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The swap counter's file, mapped here while the program maps it too.
class CounterFile {
  public:
    CounterFile() {
        char name[] = "/tmp/bench-counter-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0 || ftruncate(fd, sizeof(SwapCounter)) != 0) {
            throw std::runtime_error("cannot make the counter file");
        }
        path = name;
        void *shared =
            mmap(nullptr, sizeof(SwapCounter), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        if (shared == MAP_FAILED) {
            throw std::runtime_error("cannot map the counter file");
        }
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
        termios raw{};
        cfmakeraw(&raw);
        winsize size{};
        size.ws_col = 80;
        size.ws_row = 25;
        int slave = -1;
        if (openpty(&master, &slave, nullptr, &raw, &size) != 0) {
            throw std::runtime_error("openpty failed");
        }
        std::vector<char *> args;
        for (const std::string &arg : argv) {
            args.push_back(const_cast<char *>(arg.c_str()));
        }
        args.push_back(nullptr);
        pid = fork();
        if (pid < 0) {
            throw std::runtime_error("fork failed");
        }
        if (pid == 0) {
            close(master);
            login_tty(slave); // a session and process group of its own, on the pty
            for (const auto &variable : environment) {
                setenv(variable.first.c_str(), variable.second.c_str(), 1);
            }
            execvp(args[0], args.data());
            _exit(127);
        }
        close(slave);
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
        long peakKiB = 0;
        if (pid > 0) {
            kill(-pid, SIGKILL);
            int status = 0;
            rusage usage{};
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

struct Program {
    std::string name;
    std::string path;
    std::string title;         // the window's title, for keys sent to it
    bool keyInConsole = false; // waits for a key in the console before its window opens
};

enum class Drive {
    Nothing,
    Mirror,    // c sent to the window: twinball's console mirror on
    KeyRepeat, // keys sent to the window as fast as it takes them
};

struct Result {
    double framesPerSecond = 0;
    double startupMs = 0;
    double peakMiB = 0;
    double bytesPerFrame = 0;
    double keysPerSecond = 0;
    double writesPerFrame = 0;
    double cpuMsPerFrame = 0;     // the program, all its threads
    double xServerMsPerFrame = 0; // the X server, taking the program's pictures
};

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
        const size_t call = line.find(' ');
        if (call == std::string::npos || (line.compare(call + 1, 8, "write(1,") != 0 &&
                                          line.compare(call + 1, 9, "writev(1,") != 0)) {
            continue;
        }
        const auto at = static_cast<std::int64_t>(std::stod(line.substr(0, call)) * 1e6);
        const size_t result = line.rfind(" = ");
        if (at < fromUs || at > toUs || result == std::string::npos) {
            continue;
        }
        calls += 1;
        bytesWritten += std::stod(line.substr(result + 3));
    }
}

class Bench {
  public:
    Bench(Options options, std::string binDir, std::string preload)
        : options(options), binDir(std::move(binDir)), preload(std::move(preload)) {}

    Result measure(const Program &program, Drive drive, bool traced = false) {
        CounterFile counterFile;
        SwapCounter &counter = *counterFile.counter;
        const std::string tracePath = counterFile.path + ".trace";
        std::vector<std::string> argv = {program.path};
        std::vector<std::pair<std::string, std::string>> environment = {
            {"BENCH_COUNTER", counterFile.path}, {"TERM", "xterm-256color"}, {"LC_ALL", "C.UTF-8"}};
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
        keysDone = true;
        if (keys.joinable()) {
            keys.join();
        }
        result.peakMiB = static_cast<double>(child.stop()) / 1024;

        const double seconds = static_cast<double>(end.monotonic - begin.monotonic) / 1e9;
        const auto frames = static_cast<double>(end.frames - begin.frames);
        result.framesPerSecond = frames / seconds;
        result.keysPerSecond = static_cast<double>(end.keys - begin.keys) / seconds;
        result.bytesPerFrame = static_cast<double>(end.bytes - begin.bytes) / std::max(frames, 1.0);
        result.cpuMsPerFrame =
            static_cast<double>(end.programCpu - begin.programCpu) / 1e6 / std::max(frames, 1.0);
        result.xServerMsPerFrame =
            static_cast<double>(end.xServerCpu - begin.xServerCpu) / 1e6 / std::max(frames, 1.0);
        if (traced) {
            double calls = 0;
            double written = 0;
            countConsoleWrites(tracePath, begin.realtime, end.realtime, calls, written);
            result.writesPerFrame = calls / std::max(frames, 1.0);
            result.bytesPerFrame = written / std::max(frames, 1.0);
            unlink(tracePath.c_str());
        }
        return result;
    }

    Program bench(const std::string &name) const {
        return {name, binDir + "/" + name, "", false};
    }

    pid_t xServerProcess() const {
        return xServer;
    }

  private:
    Options options;
    std::string binDir;
    std::string preload;
    XConnection x;
    pid_t xServer = xServerPid();
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string cpuModel() {
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.rfind("model name", 0) == 0) {
            return line.substr(line.find(':') + 2);
        }
    }
    return "unknown";
}

// The renderer and GL version as the programs get them, from a window of the same kind.
std::string glDescription(int &argc, char **argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
    const int window = glutCreateWindow("bench: renderer");
    const auto text = [](GLenum name) {
        const auto *value = reinterpret_cast<const char *>(glGetString(name));
        return std::string(value != nullptr ? value : "?");
    };
    std::string description = text(GL_RENDERER) + ", OpenGL " + text(GL_VERSION);
    glutDestroyWindow(window);
    return description;
}

std::string format(double value) {
    if (std::isnan(value)) {
        return "n/a";
    }
    char text[32];
    const double size = std::fabs(value);
    std::snprintf(text, sizeof text, size >= 100 ? "%.0f" : size >= 10 ? "%.1f" : "%.2f", value);
    return text;
}

// The runs of one round, one right after the other.
struct Round {
    Result empty, naive, checkerFloor, checkerball, twinFloor, mirrorOff, mirrorOn, wireFloor,
        wirebox;
};

// A figure over the rounds: its median, and for a ratio the range it took.
struct Figure {
    std::function<double(const Round &)> of;

    double over(const std::vector<Round> &rounds) const {
        std::vector<double> values;
        for (const Round &round : rounds) {
            values.push_back(of(round));
        }
        return median(values);
    }
    std::string ratio(const std::vector<Round> &rounds) const {
        std::vector<double> values;
        for (const Round &round : rounds) {
            values.push_back(of(round));
        }
        std::sort(values.begin(), values.end());
        std::string text = format(median(values));
        if (values.size() > 1) {
            text += " (" + format(values.front()) + "-" + format(values.back()) + ")";
        }
        return text;
    }
};

} // namespace

int runBench(int argc, char **argv) {
    Options options;
    const std::string machine =
        std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores, " + cpuModel();
    const std::string renderer = glDescription(argc, argv);
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        if (arg == "--quick") {
            options = {1, 300, 500};
        } else if (arg == "--rounds" && i + 1 < argc) {
            options.rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: bench_run [--quick] [--rounds N]\n");
            return 2;
        }
    }
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);

    Bench bench(options, BENCH_BIN_DIR, SWAPCOUNT_PATH);
    // On a machine that others use too, their work takes the CPU from a run at random moments.
    // Where it may (as root), the benchmark raises its own priority, which every program it
    // starts inherits, and that of its X server, so that the figures are less theirs.
    const bool raised =
        setpriority(PRIO_PROCESS, 0, RAISED_PRIORITY) == 0 &&
        setpriority(PRIO_PROCESS, static_cast<id_t>(bench.xServerProcess()), RAISED_PRIORITY) == 0;
    const Program empty = bench.bench("bench_empty");
    const Program naive = bench.bench("bench_naive");
    const Program checkerFloor = bench.bench("bench_floor_checkerball");
    const Program twinFloor = bench.bench("bench_floor_twinball");
    const Program wireFloor = bench.bench("bench_floor_wirebox");
    const Program checkerball = {"checkerball", PROGRAM_BIN_DIR "/checkerball", "", false};
    const Program twinball = {"twinball", PROGRAM_BIN_DIR "/twinball",
                              "conHopsel [toggle (r)ed,(c)onsole,(b)all]", true};
    const Program wirebox = {"wirebox", PROGRAM_BIN_DIR "/wirebox", "Vantu goes OpenGL", false};

    std::vector<Round> rounds;
    for (int round = 0; round < options.rounds; round++) {
        std::fprintf(stderr, "round %d of %d\n", round + 1, options.rounds);
        Round r;
        r.empty = bench.measure(empty, Drive::Nothing);
        r.naive = bench.measure(naive, Drive::Nothing);
        r.checkerFloor = bench.measure(checkerFloor, Drive::Nothing);
        r.checkerball = bench.measure(checkerball, Drive::Nothing);
        r.twinFloor = bench.measure(twinFloor, Drive::Nothing);
        r.mirrorOff = bench.measure(twinball, Drive::Nothing);
        r.mirrorOn = bench.measure(twinball, Drive::Mirror);
        r.wireFloor = bench.measure(wireFloor, Drive::Nothing);
        r.wirebox = bench.measure(wirebox, Drive::KeyRepeat);
        rounds.push_back(r);
    }
    // Write calls are counted, not timed: one traced run of each is enough. Where strace
    // cannot trace (no ptrace in a container), the figure is left out.
    std::fprintf(stderr, "write calls, traced\n");
    const auto writesPerFrame = [&](const Program &program, Drive drive) {
        try {
            return bench.measure(program, drive, true).writesPerFrame;
        } catch (const std::exception &error) {
            std::fprintf(stderr, "no traced run: %s\n", error.what());
            return std::nan("");
        }
    };
    const double writesOff = writesPerFrame(twinball, Drive::Nothing);
    const double writesOn = writesPerFrame(twinball, Drive::Mirror);
    const double writesWirebox = writesPerFrame(wirebox, Drive::KeyRepeat);

    using Member = Result Round::*;
    const auto fps = [](Member run) {
        return Figure{[run](const Round &r) { return (r.*run).framesPerSecond; }};
    };
    const auto fpsRatio = [](Member ours, Member reference) {
        return Figure{[ours, reference](const Round &r) {
            return (r.*ours).framesPerSecond / (r.*reference).framesPerSecond;
        }};
    };
    const auto value = [&](const Figure &figure) { return format(figure.over(rounds)); };
    const auto verdict = [](const std::string &target, bool met) {
        return target + (met ? ": met" : ": MISSED");
    };

    struct Row {
        std::string figure, ours, reference, ratio, cpuRatio, target;
    };
    std::vector<Row> rows;
    // Frame rates move with whatever else the machine runs; the CPU time a frame costs, the
    // program's and the X server's, moves much less. Both ratios come from the same runs.
    const auto compare = [&](const std::string &figure, Member ours, Member reference,
                             const std::string &target, double atLeast, bool byCpu = true) {
        const Figure ratio = fpsRatio(ours, reference);
        const Figure cpuRatio{[ours, reference](const Round &r) {
            return ((r.*reference).cpuMsPerFrame + (r.*reference).xServerMsPerFrame) /
                   ((r.*ours).cpuMsPerFrame + (r.*ours).xServerMsPerFrame);
        }};
        std::string judged = target;
        if (atLeast > 0) {
            judged = verdict(target, ratio.over(rounds) >= atLeast);
            if (byCpu) {
                judged +=
                    cpuRatio.over(rounds) >= atLeast ? ", by CPU time met" : ", by CPU time MISSED";
            }
        }
        rows.push_back({figure, value(fps(ours)), value(fps(reference)), ratio.ratio(rounds),
                        byCpu ? cpuRatio.ratio(rounds) : "-", judged});
    };
    compare("checkerball, frames/s, against its GL floor", &Round::checkerball,
            &Round::checkerFloor, ">= 0.95", 0.95);
    compare("twinball mirror off, frames/s, against its GL floor", &Round::mirrorOff,
            &Round::twinFloor, ">= 0.95", 0.95);
    compare("twinball mirror on, frames/s, against mirror off", &Round::mirrorOn, &Round::mirrorOff,
            ">= 0.7", 0.7);
    // The naive baseline's shells are processes of their own: its CPU time leaves them out.
    compare("twinball mirror off, frames/s, against the naive baseline", &Round::mirrorOff,
            &Round::naive, ">= 8", 8, false);
    compare("twinball mirror on, frames/s, against the naive baseline", &Round::mirrorOn,
            &Round::naive, ">= 5", 5, false);
    compare("checkerball GL floor, frames/s, against the empty program", &Round::checkerFloor,
            &Round::empty, "-", 0);
    compare("twinball GL floor, frames/s, against the empty program", &Round::twinFloor,
            &Round::empty, "-", 0);
    compare("naive baseline, frames/s, against the empty program", &Round::naive, &Round::empty,
            "-", 0, false);
    compare("wirebox GL floor, frames/s, against the empty program", &Round::wireFloor,
            &Round::empty, "-", 0);
    compare("wirebox under key repeat, frames/s, against its GL floor", &Round::wirebox,
            &Round::wireFloor, "-", 0);
    const Figure keys{[](const Round &r) { return r.wirebox.keysPerSecond; }};
    const Figure framesPerKey{
        [](const Round &r) { return r.wirebox.framesPerSecond / r.wirebox.keysPerSecond; }};
    rows.push_back({"wirebox under key repeat, frames/s, against keys sent/s",
                    value(fps(&Round::wirebox)), value(keys), framesPerKey.ratio(rounds), "-",
                    "1 frame a key"});

    const auto bytes = [](Member run) {
        return Figure{[run](const Round &r) { return (r.*run).bytesPerFrame; }};
    };
    const double bytesOff = bytes(&Round::mirrorOff).over(rounds);
    rows.push_back({"twinball mirror on, console bytes/frame", value(bytes(&Round::mirrorOn)), "-",
                    "-", "-", "one screen"});
    rows.push_back({"twinball mirror off, console bytes/frame", format(bytesOff), "-", "-", "-",
                    verdict("0", bytesOff == 0)});
    rows.push_back({"twinball mirror on, write calls/frame", format(writesOn), "-", "-", "-",
                    verdict("1", std::fabs(writesOn - 1) < 0.02)});
    rows.push_back({"twinball mirror off, write calls/frame", format(writesOff), "-", "-", "-",
                    verdict("0", writesOff == 0)});
    rows.push_back({"wirebox under key repeat, console bytes/frame", value(bytes(&Round::wirebox)),
                    "-", "-", "-", "-"});
    rows.push_back(
        {"wirebox under key repeat, write calls/frame", format(writesWirebox), "-", "-", "-", "-"});

    struct Measured {
        const char *name;
        Member run, floor;
    };
    const Measured programs[] = {{"wirebox", &Round::wirebox, &Round::wireFloor},
                                 {"twinball", &Round::mirrorOff, &Round::twinFloor},
                                 {"checkerball", &Round::checkerball, &Round::checkerFloor}};
    for (const Measured &program : programs) {
        const std::pair<const char *, double Result::*> measures[] = {
            {"start-up to first frame (ms)", &Result::startupMs},
            {"peak memory (MiB)", &Result::peakMiB}};
        for (const auto &measure : measures) {
            const auto field = measure.second;
            const auto of = [field](Member run) {
                return Figure{[run, field](const Round &r) { return (r.*run).*field; }};
            };
            const auto ratio = [field](Member ours, Member reference) {
                return Figure{[ours, reference, field](const Round &r) {
                    return (r.*ours).*field / (r.*reference).*field;
                }};
            };
            const std::string figure = std::string(program.name) + ", " + measure.first;
            const Figure againstEmpty = ratio(program.run, &Round::empty);
            rows.push_back({figure + ", against the empty program", value(of(program.run)),
                            value(of(&Round::empty)), againstEmpty.ratio(rounds), "-",
                            verdict("<= 1.10", againstEmpty.over(rounds) <= 1.10)});
            rows.push_back({figure + ", against its GL floor", value(of(program.run)),
                            value(of(program.floor)),
                            ratio(program.run, program.floor).ratio(rounds), "-", "-"});
        }
    }

    std::printf("Machine: %s; %s; Xvfb on %s; load average %.2f at the start; priority %s.\n",
                machine.c_str(), renderer.c_str(), std::getenv("DISPLAY"), load[0],
                raised ? "raised" : "not raised (not root)");
    std::printf(
        "%d round(s), frames counted over %.1f s per run. Figures are medians over the "
        "rounds; ratios are taken within a round (median, and lowest-highest). The ratio by CPU "
        "time is that of the CPU time per frame, the program's and the X server's.\n\n",
        options.rounds, options.measureMs / 1000.0);
    std::printf("| figure | ours | limit or baseline | ratio | ratio by CPU time | target |\n");
    std::printf("|---|---:|---:|---|---|---|\n");
    for (const Row &row : rows) {
        std::printf("| %s | %s | %s | %s | %s | %s |\n", row.figure.c_str(), row.ours.c_str(),
                    row.reference.c_str(), row.ratio.c_str(), row.cpuRatio.c_str(),
                    row.target.c_str());
    }

    // Where a frame's time goes: the program's own CPU time (all its threads, llvmpipe's
    // rasterizer threads among them) and the X server's, which takes every picture.
    std::printf("\nCPU time per frame (ms, medians):\n\n");
    std::printf("| run | frames/s | program | X server |\n|---|---:|---:|---:|\n");
    const std::pair<const char *, Member> runs[] = {
        {"empty program", &Round::empty},
        {"naive baseline (its shells not counted)", &Round::naive},
        {"checkerball GL floor", &Round::checkerFloor},
        {"checkerball", &Round::checkerball},
        {"twinball GL floor", &Round::twinFloor},
        {"twinball mirror off", &Round::mirrorOff},
        {"twinball mirror on", &Round::mirrorOn},
        {"wirebox GL floor", &Round::wireFloor},
        {"wirebox under key repeat", &Round::wirebox}};
    for (const auto &run : runs) {
        const Member member = run.second;
        const Figure program{[member](const Round &r) { return (r.*member).cpuMsPerFrame; }};
        const Figure xServer{[member](const Round &r) { return (r.*member).xServerMsPerFrame; }};
        std::printf("| %s | %s | %s | %s |\n", run.first, value(fps(member)).c_str(),
                    value(program).c_str(), value(xServer).c_str());
    }
    return 0;
}

int main(int argc, char **argv) {
    try {
        return runBench(argc, argv);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_run: %s\n", error.what());
        return 1;
    }
}
