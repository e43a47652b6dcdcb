// The benchmark: runs the real programs on the X server named by $DISPLAY, with the limit
// (an empty program of the same kind), the naive baseline and each program's GL floor
// beside them, round after round, and prints the report.
//
//   bench_run [--quick] [--rounds N]
#include "measure.h"
#include "report.h"

#include <GL/glut.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// The nice value of the benchmark, its programs and its X server, where it may set it.
const int RAISED_PRIORITY = -10;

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

Program helper(const std::string &name) {
    return {name, BENCH_BIN_DIR "/" + name, "", false};
}

const Program EMPTY = helper("bench_empty");
const Program NAIVE = helper("bench_naive");
const Program CHECKER_FLOOR = helper("bench_floor_checkerball");
const Program TWIN_FLOOR = helper("bench_floor_twinball");
const Program WIRE_FLOOR = helper("bench_floor_wirebox");
const Program CHECKERBALL = {"checkerball", PROGRAM_BIN_DIR "/checkerball", "", false};
const Program TWINBALL = {"twinball", PROGRAM_BIN_DIR "/twinball",
                          "conHopsel [toggle (r)ed,(c)onsole,(b)all]", true};
const Program WIREBOX = {"wirebox", PROGRAM_BIN_DIR "/wirebox", "Vantu goes OpenGL", false};

struct Step {
    Result Round::*run;
    const Program &program;
    Drive drive;
};
// One round, in this order.
const Step ROUND[] = {{&Round::empty, EMPTY, Drive::Nothing},
                      {&Round::naive, NAIVE, Drive::Nothing},
                      {&Round::checkerFloor, CHECKER_FLOOR, Drive::Nothing},
                      {&Round::checkerball, CHECKERBALL, Drive::Nothing},
                      {&Round::twinFloor, TWIN_FLOOR, Drive::Nothing},
                      {&Round::mirrorOff, TWINBALL, Drive::Nothing},
                      {&Round::mirrorOn, TWINBALL, Drive::Mirror},
                      {&Round::wireFloor, WIRE_FLOOR, Drive::Nothing},
                      {&Round::wirebox, WIREBOX, Drive::KeyRepeat}};
// Write calls are counted, not timed: one traced run of each is enough.
const Step TRACED[] = {{&Round::mirrorOff, TWINBALL, Drive::Nothing},
                       {&Round::mirrorOn, TWINBALL, Drive::Mirror},
                       {&Round::wirebox, WIREBOX, Drive::KeyRepeat}};

} // namespace

int runBench(int argc, char **argv) {
    Conditions conditions;
    conditions.machine = std::to_string(sysconf(_SC_NPROCESSORS_ONLN)) + " cores, " + cpuModel();
    conditions.renderer = glDescription(argc, argv);
    Options &options = conditions.options;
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
    conditions.load = load[0];
    const char *display = std::getenv("DISPLAY");
    conditions.display = display != nullptr ? display : "";

    Bench bench(options, SWAPCOUNT_PATH);
    // On a machine that others use too, their work takes the CPU from a run at random moments.
    // Where it may (as root), the benchmark raises its own priority, which every program it
    // starts inherits, and that of its X server, so that the figures are less theirs.
    conditions.raised =
        setpriority(PRIO_PROCESS, 0, RAISED_PRIORITY) == 0 &&
        setpriority(PRIO_PROCESS, static_cast<id_t>(bench.xServerProcess()), RAISED_PRIORITY) == 0;

    std::vector<Round> rounds;
    for (int round = 0; round < options.rounds; round++) {
        std::fprintf(stderr, "round %d of %d\n", round + 1, options.rounds);
        Round r;
        for (const Step &step : ROUND) {
            r.*step.run = bench.measure(step.program, step.drive);
        }
        rounds.push_back(r);
    }
    // Where strace cannot trace (no ptrace in a container), the figure is left out.
    std::fprintf(stderr, "write calls, traced\n");
    Round traced;
    for (const Step &step : TRACED) {
        try {
            traced.*step.run = bench.measure(step.program, step.drive, true);
        } catch (const std::exception &error) {
            std::fprintf(stderr, "no traced run: %s\n", error.what());
            (traced.*step.run).writesPerFrame = std::nan("");
        }
    }
    printReport(conditions, rounds, traced);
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
