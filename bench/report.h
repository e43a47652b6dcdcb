// The report: every figure against its limit or baseline, as a Markdown table. A figure is the
// median over the rounds; a ratio is taken within one round, between runs made one right
// after the other, and its median is shown with the lowest and highest it took.
#ifndef BENCH_REPORT_H
#define BENCH_REPORT_H

#include "measure.h"

#include <string>
#include <vector>

// The runs of one round, one right after the other.
struct Round {
    Result empty, naive, checkerFloor, checkerball, twinFloor, mirrorOff, mirrorOn, wireFloor,
        wirebox;
};

// What the report says about where and how it was measured.
struct Conditions {
    std::string machine;  // cores and CPU model
    std::string renderer; // GL renderer and version, as the programs get them
    std::string display;
    double load = 0; // load average at the start
    bool raised = false;
    Options options;
};

// traced: the runs made under strace, which alone give the write calls per frame (NaN where
// there is no traced run).
void printReport(const Conditions &conditions, const std::vector<Round> &rounds,
                 const Round &traced);

#endif
