/*
 * Turns the rounds of results into two Markdown tables on standard output. ROWS describes the
 * first table as data: each row names a figure, what to compare it with, which ratios to show and
 * what target to test. columns() evaluates one row over the rounds and the traced run into
 * finished text, and printReport only prints it. A ratio is formed inside a round before the
 * median is taken, so that both of its sides met similar conditions. The second table lists frame
 * rate and CPU time for the runs in CPU_RUNS.
 */
#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using Run = Result Round::*;
using Measure = double Result::*;

// Pointers to members, so that a row can name a field of Result as data; together with a Run,
// which picks the program's Result within a Round, one leads to a single number.
const Measure FPS = &Result::framesPerSecond;
const Measure KEYS = &Result::keysPerSecond;
const Measure BYTES = &Result::bytesPerFrame;
const Measure WRITES = &Result::writesPerFrame;
const Measure STARTUP = &Result::startupMs;
const Measure MEMORY = &Result::peakMiB;

// One measure of one of the runs: over the rounds, or from the traced run.
struct Quantity {
    Run run = nullptr; // none: the column shows "-"
    Measure measure = nullptr;
    bool traced = false;
};

// A row with an empty reference must use Omitted, since the other two read the reference in every
// round.
enum class Ratio {
    Omitted, // no ratio: the columns show "-"
    Plain,   // ours / reference in each round
    WithCpu, // and the CPU time per frame, the program's and the X server's, reference / ours
};

// The text is what the table prints and the bound is what is tested. Nothing ties them together,
// so a changed bound needs its text changed as well.
struct Target {
    enum Test { Shown, RatioAtLeast, RatioAtMost, ValueNear };
    Test test;
    const char *text;
    double bound;
    double tolerance; // for ValueNear
};

// For information only: the text is printed without a verdict.
Target shown(const char *text) {
    return {Target::Shown, text, 0, 0};
}
// Meant for rows with a ratio, for figures where more is better. In a WithCpu row the same bound
// is also applied to the ratio by CPU time.
Target atLeast(const char *text, double bound) {
    return {Target::RatioAtLeast, text, bound, 0};
}
// For costs such as start-up time and memory: a bound of 1.10 allows ours to be 10 percent above
// the reference.
Target atMost(const char *text, double bound) {
    return {Target::RatioAtMost, text, bound, 0};
}
// Tests the figure itself rather than a ratio, so it suits rows without a reference. A tolerance
// of 0 asks for exactly the bound.
Target near(const char *text, double bound, double tolerance) {
    return {Target::ValueNear, text, bound, tolerance};
}

struct Row {
    const char *figure;
    Quantity ours;
    Quantity reference;
    Ratio ratio;
    Target target;
};

// Frame rates move with whatever else the machine runs; the CPU time a frame costs, the
// program's and the X server's, moves much less. Both ratios come from the same runs. The
// naive baseline's shells are processes of their own: its CPU time leaves them out, and so
// its rows have no ratio by CPU time.
const Row ROWS[] = {
    {"checkerball, frames/s, against its GL floor",
     {&Round::checkerball, FPS},
     {&Round::checkerFloor, FPS},
     Ratio::WithCpu,
     atLeast(">= 0.95", 0.95)},
    {"twinball mirror off, frames/s, against its GL floor",
     {&Round::mirrorOff, FPS},
     {&Round::twinFloor, FPS},
     Ratio::WithCpu,
     atLeast(">= 0.95", 0.95)},
    {"twinball mirror on, frames/s, against mirror off",
     {&Round::mirrorOn, FPS},
     {&Round::mirrorOff, FPS},
     Ratio::WithCpu,
     atLeast(">= 0.7", 0.7)},
    {"twinball mirror off, frames/s, against the naive baseline",
     {&Round::mirrorOff, FPS},
     {&Round::naive, FPS},
     Ratio::Plain,
     atLeast(">= 8", 8)},
    {"twinball mirror on, frames/s, against the naive baseline",
     {&Round::mirrorOn, FPS},
     {&Round::naive, FPS},
     Ratio::Plain,
     atLeast(">= 5", 5)},
    {"checkerball GL floor, frames/s, against the empty program",
     {&Round::checkerFloor, FPS},
     {&Round::empty, FPS},
     Ratio::WithCpu,
     shown("-")},
    {"twinball GL floor, frames/s, against the empty program",
     {&Round::twinFloor, FPS},
     {&Round::empty, FPS},
     Ratio::WithCpu,
     shown("-")},
    {"naive baseline, frames/s, against the empty program",
     {&Round::naive, FPS},
     {&Round::empty, FPS},
     Ratio::Plain,
     shown("-")},
    {"wirebox GL floor, frames/s, against the empty program",
     {&Round::wireFloor, FPS},
     {&Round::empty, FPS},
     Ratio::WithCpu,
     shown("-")},
    {"wirebox under key repeat, frames/s, against its GL floor",
     {&Round::wirebox, FPS},
     {&Round::wireFloor, FPS},
     Ratio::WithCpu,
     shown("-")},
    {"wirebox under key repeat, frames/s, against keys sent/s",
     {&Round::wirebox, FPS},
     {&Round::wirebox, KEYS},
     Ratio::Plain,
     shown("1 frame a key")},

    {"twinball mirror on, console bytes/frame",
     {&Round::mirrorOn, BYTES},
     {},
     Ratio::Omitted,
     shown("one screen")},
    {"twinball mirror off, console bytes/frame",
     {&Round::mirrorOff, BYTES},
     {},
     Ratio::Omitted,
     near("0", 0, 0)},
    {"twinball mirror on, write calls/frame",
     {&Round::mirrorOn, WRITES, true},
     {},
     Ratio::Omitted,
     near("1", 1, 0.02)},
    {"twinball mirror off, write calls/frame",
     {&Round::mirrorOff, WRITES, true},
     {},
     Ratio::Omitted,
     near("0", 0, 0)},
    {"wirebox under key repeat, console bytes/frame",
     {&Round::wirebox, BYTES},
     {},
     Ratio::Omitted,
     shown("-")},
    {"wirebox under key repeat, write calls/frame",
     {&Round::wirebox, WRITES, true},
     {},
     Ratio::Omitted,
     shown("-")},

    {"wirebox, start-up to first frame (ms), against the empty program",
     {&Round::wirebox, STARTUP},
     {&Round::empty, STARTUP},
     Ratio::Plain,
     atMost("<= 1.10", 1.10)},
    {"wirebox, start-up to first frame (ms), against its GL floor",
     {&Round::wirebox, STARTUP},
     {&Round::wireFloor, STARTUP},
     Ratio::Plain,
     shown("-")},
    {"wirebox, peak memory (MiB), against the empty program",
     {&Round::wirebox, MEMORY},
     {&Round::empty, MEMORY},
     Ratio::Plain,
     atMost("<= 1.10", 1.10)},
    {"wirebox, peak memory (MiB), against its GL floor",
     {&Round::wirebox, MEMORY},
     {&Round::wireFloor, MEMORY},
     Ratio::Plain,
     shown("-")},
    {"twinball, start-up to first frame (ms), against the empty program",
     {&Round::mirrorOff, STARTUP},
     {&Round::empty, STARTUP},
     Ratio::Plain,
     atMost("<= 1.10", 1.10)},
    {"twinball, start-up to first frame (ms), against its GL floor",
     {&Round::mirrorOff, STARTUP},
     {&Round::twinFloor, STARTUP},
     Ratio::Plain,
     shown("-")},
    {"twinball, peak memory (MiB), against the empty program",
     {&Round::mirrorOff, MEMORY},
     {&Round::empty, MEMORY},
     Ratio::Plain,
     atMost("<= 1.10", 1.10)},
    {"twinball, peak memory (MiB), against its GL floor",
     {&Round::mirrorOff, MEMORY},
     {&Round::twinFloor, MEMORY},
     Ratio::Plain,
     shown("-")},
    {"checkerball, start-up to first frame (ms), against the empty program",
     {&Round::checkerball, STARTUP},
     {&Round::empty, STARTUP},
     Ratio::Plain,
     atMost("<= 1.10", 1.10)},
    {"checkerball, start-up to first frame (ms), against its GL floor",
     {&Round::checkerball, STARTUP},
     {&Round::checkerFloor, STARTUP},
     Ratio::Plain,
     shown("-")},
    {"checkerball, peak memory (MiB), against the empty program",
     {&Round::checkerball, MEMORY},
     {&Round::empty, MEMORY},
     Ratio::Plain,
     atMost("<= 1.10", 1.10)},
    {"checkerball, peak memory (MiB), against its GL floor",
     {&Round::checkerball, MEMORY},
     {&Round::checkerFloor, MEMORY},
     Ratio::Plain,
     shown("-")},
};

// Where a frame's time goes: the program's own CPU time (all its threads, llvmpipe's
// rasterizer threads among them) and the X server's, which takes every picture.
const std::pair<const char *, Run> CPU_RUNS[] = {
    {"empty program", &Round::empty},
    {"naive baseline (its shells not counted)", &Round::naive},
    {"checkerball GL floor", &Round::checkerFloor},
    {"checkerball", &Round::checkerball},
    {"twinball GL floor", &Round::twinFloor},
    {"twinball mirror off", &Round::mirrorOff},
    {"twinball mirror on", &Round::mirrorOn},
    {"wirebox GL floor", &Round::wireFloor},
    {"wirebox under key repeat", &Round::wirebox}};

// Takes a copy, since sorting would otherwise reorder the caller's rounds. With an even count it
// is the mean of the middle two: 1, 2, 3, 10 gives 2.5. No values give 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string format(double value) {
    // NaN marks a figure that could not be taken, such as the write calls when tracing failed.
    if (std::isnan(value)) {
        return "n/a";
    }
    char text[32];
    const double size = std::fabs(value);
    // Keeps about three significant digits: 1234.5 prints without decimals, 12.34 as 12.3 and
    // 1.234 as 1.23. The size is absolute, so a negative value gets the same precision.
    std::snprintf(text, sizeof text, size >= 100 ? "%.0f" : size >= 10 ? "%.1f" : "%.2f", value);
    return text;
}

// A ratio's median, and the lowest and highest it took where there is more than one round.
std::string withRange(std::vector<double> values) {
    // Sorted here for front() and back(), the lowest and the highest; median() sorts its own copy.
    // Ratios 0.99, 0.93 and 0.95 give "0.95 (0.93-0.99)".
    std::sort(values.begin(), values.end());
    std::string text = format(median(values));
    if (values.size() > 1) {
        text += " (" + format(values.front()) + "-" + format(values.back()) + ")";
    }
    return text;
}

double of(const Round &round, const Quantity &quantity) {
    // The operator .* groups from the left: round.*run picks a Result, and .*measure then picks
    // the number in it. Both pointers must be set, so a quantity without a run must not get here.
    return round.*quantity.run.*quantity.measure;
}

double cpuMsPerFrame(const Round &round, Run run) {
    // The parentheses are needed because a plain dot binds tighter than .* does. The two parts are
    // added because drawing a frame costs time in both processes.
    return (round.*run).cpuMsPerFrame + (round.*run).xServerMsPerFrame;
}

std::string verdict(const char *target, bool met) {
    return std::string(target) + (met ? ": met" : ": MISSED");
}

// The finished cells of a table row, in the order they are printed after the figure's name.
struct Columns {
    std::string ours, reference, ratio, cpuRatio, target;
};

Columns columns(const Row &row, const std::vector<Round> &rounds, const Round &traced) {
    std::vector<double> ours, ratios, cpuRatios;
    for (const Round &round : rounds) {
        ours.push_back(of(round, row.ours));
        if (row.ratio != Ratio::Omitted) {
            // Divided round by round, not median by median. With ours at 100, 50, 90 and the
            // reference at 200, 100, 100 the ratios are 0.5, 0.5, 0.9 and their median 0.5, while
            // the medians alone would give 90 / 100 = 0.9.
            ratios.push_back(of(round, row.ours) / of(round, row.reference));
        }
        if (row.ratio == Ratio::WithCpu) {
            // Reference over ours, the other way round from the ratio above, because less time is
            // better. If the reference takes 2.0 ms a frame and ours 2.5 ms, this is 0.8, which
            // reads like a frame rate ratio: below 1 means ours is slower.
            cpuRatios.push_back(cpuMsPerFrame(round, row.reference.run) /
                                cpuMsPerFrame(round, row.ours.run));
        }
    }
    // A traced quantity comes from the single traced run, as the rounds hold no write counts; the
    // others are medians over the rounds.
    const double value = row.ours.traced ? of(traced, row.ours) : median(ours);
    // Starts with a dash in each column that may not apply and with the bare target text; the code
    // below overwrites what the row does have.
    Columns shown{format(value), "-", "-", "-", row.target.text};
    // A null run marks a row without a reference; of() would dereference it.
    if (row.reference.run != nullptr) {
        std::vector<double> reference;
        for (const Round &round : rounds) {
            reference.push_back(of(round, row.reference));
        }
        shown.reference = format(median(reference));
    }
    if (row.ratio != Ratio::Omitted) {
        shown.ratio = withRange(ratios);
    }
    if (row.ratio == Ratio::WithCpu) {
        shown.cpuRatio = withRange(cpuRatios);
    }
    const Target &target = row.target;
    switch (target.test) {
    case Target::Shown: break;
    case Target::RatioAtLeast:
        // The test uses the exact median, not the printed one: 0.948 is shown as 0.95 and still
        // misses a bound of 0.95.
        shown.target = verdict(target.text, median(ratios) >= target.bound);
        if (row.ratio == Ratio::WithCpu) {
            // Judged separately from the frame rate, so the two can differ, as in ">= 0.95:
            // MISSED, by CPU time met".
            shown.target +=
                median(cpuRatios) >= target.bound ? ", by CPU time met" : ", by CPU time MISSED";
        }
        break;
    case Target::RatioAtMost:
        shown.target = verdict(target.text, median(ratios) <= target.bound);
        break;
    case Target::ValueNear:
        // The equality is what lets a tolerance of 0 succeed, since no distance is less than 0.
        // With bound 1 and tolerance 0.02, a value of 1.01 is met and 1.03 is missed.
        shown.target = verdict(target.text, value == target.bound ||
                                                std::fabs(value - target.bound) < target.tolerance);
        break;
    }
    return shown;
}

} // namespace

void printReport(const Conditions &conditions, const std::vector<Round> &rounds,
                 const Round &traced) {
    std::printf("Machine: %s; %s; Xvfb on %s; load average %.2f at the start; priority %s.\n",
                conditions.machine.c_str(), conditions.renderer.c_str(), conditions.display.c_str(),
                conditions.load, conditions.raised ? "raised" : "not raised (not root)");
    // Dividing by 1000.0 rather than 1000 keeps the fraction: 1500 ms prints as 1.5 s.
    std::printf(
        "%d round(s), frames counted over %.1f s per run. Figures are medians over the "
        "rounds; ratios are taken within a round (median, and lowest-highest). The ratio by CPU "
        "time is that of the CPU time per frame, the program's and the X server's.\n\n",
        conditions.options.rounds, conditions.options.measureMs / 1000.0);
    std::printf("| figure | ours | limit or baseline | ratio | ratio by CPU time | target |\n");
    // The colon after the dashes right-aligns the two columns of figures in Markdown. The number
    // of columns here has to match the header and the row format below.
    std::printf("|---|---:|---:|---|---|---|\n");
    for (const Row &row : ROWS) {
        const Columns shown = columns(row, rounds, traced);
        // Each c_str() points into shown, which lives until the end of this pass, so the pointers
        // hold during the call.
        std::printf("| %s | %s | %s | %s | %s | %s |\n", row.figure, shown.ours.c_str(),
                    shown.reference.c_str(), shown.ratio.c_str(), shown.cpuRatio.c_str(),
                    shown.target.c_str());
    }

    std::printf("\nCPU time per frame (ms, medians):\n\n");
    std::printf("| run | frames/s | program | X server |\n|---|---:|---:|---:|\n");
    for (const auto &run : CPU_RUNS) {
        // Each column gets a median of its own, so the numbers in one line may come from different
        // rounds. Dividing them by hand need not reproduce the ratio by CPU time above, which is
        // formed within each round.
        std::vector<double> fps, program, xServer;
        for (const Round &round : rounds) {
            // The second member of the pair selects the run; without the parentheses the last dot
            // would apply to the pointer instead of the Result.
            fps.push_back((round.*run.second).framesPerSecond);
            program.push_back((round.*run.second).cpuMsPerFrame);
            xServer.push_back((round.*run.second).xServerMsPerFrame);
        }
        // The strings made by format() are temporaries that live until the end of the full
        // expression, long enough for printf to read them.
        std::printf("| %s | %s | %s | %s |\n", run.first, format(median(fps)).c_str(),
                    format(median(program)).c_str(), format(median(xServer)).c_str());
    }
}
