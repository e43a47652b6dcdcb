// The measurement: one run of a program on the X server named by $DISPLAY, with a raw
// pseudo-terminal as its console that a thread reads as fast as it is written, its frames
// counted by the preloaded swap counter, its CPU time and the X server's read from /proc.
#ifndef BENCH_MEASURE_H
#define BENCH_MEASURE_H

#include "xwindow.h"

#include <string>
#include <sys/types.h>

struct Options {
    int rounds = 7;
    int warmupMs = 500;   // from the first frame (and the key that sets a run up) to measuring
    int measureMs = 1500; // frames are counted over this time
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
    double writesPerFrame = 0;    // only from a traced run
    double cpuMsPerFrame = 0;     // the program, all its threads
    double xServerMsPerFrame = 0; // the X server, taking the program's pictures
};

// The X server's process, found as the peer of a connection to its local socket; -1 if none.
pid_t xServerPid();

class Bench {
  public:
    // preload: the swap counter module, put into every program with LD_PRELOAD.
    Bench(Options options, std::string preload);

    // One run, from the start of the program to its end. A traced run goes through strace
    // to count the program's write calls to its console, and is slower for it.
    Result measure(const Program &program, Drive drive, bool traced = false);

    pid_t xServerProcess() const {
        return xServer;
    }

  private:
    Options options;
    std::string preload;
    XConnection x;
    pid_t xServer = xServerPid();
};

#endif
