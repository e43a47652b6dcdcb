// The checker's commands (checker.h lists them). The folders come from the build: PACK_DIR,
// the pack of exercises (its table and references), and CHECK_DIR, where a check writes its
// pictures.
#include "checker.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <direct.h>
#include <process.h>
// Both forms return 0 only when this call made the folder, and nonzero when it was already there
// or could not be made. freshFolder counts on that difference; check and record ignore the result.
#define makeFolder(path) _mkdir(path)
#define processId() _getpid()
#else
#include <sys/stat.h>
#include <unistd.h>
#define makeFolder(path) mkdir(path, 0755)
#define processId() getpid()
#endif

int drawPicture(char **argv, const Exercise &exercise, int number, const std::string &folder);

static const double TIME_LIMIT = 10.0; // processor seconds a picture may take: a few tenths do

// The last COUNT lines of a file, each indented for the report. A file that is missing or empty
// gives an empty string, which drawAll takes to mean there is nothing to quote.
static std::string lastLines(const std::string &path, int count) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    std::string text;
    // With 20 lines and a count of 12 the start is 8; with 12 lines or fewer it is 0. The test
    // comes before the subtraction because the sizes are unsigned and would wrap below zero.
    for (std::size_t i = lines.size() > static_cast<std::size_t>(count) ? lines.size() - count : 0;
         i < lines.size(); i++) {
        text += "    " + lines[i] + "\n";
    }
    return text;
}

// Searches the file as one string, line ends included. A file that cannot be opened counts as not
// containing the text.
static bool contains(const std::string &path, const char *text) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str().find(text) != std::string::npos;
}

// "1.05 GB": a count of bytes in three figures.
static std::string bytesInWords(unsigned long long bytes) {
    const char *units[] = {"bytes", "kB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    // 1050000000 is divided three times, which leaves 1.05 and unit 3, GB. The bound on unit keeps
    // the index within the five names, so a count beyond the terabytes stays in TB with a larger
    // figure.
    while (value >= 1000 && unit < 4) {
        value /= 1000;
        unit++;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.3g %s", value, units[unit]);
    return text;
}

// A flood of output is worth telling, whatever the picture: the files keep only its start.
static std::string floodOf(const RunResult &run, const std::string &base) {
    std::string text;
    // Strictly more than the cap: output of exactly STREAM_KEPT bytes is not reported. The two
    // streams are judged separately, so the text may hold none, one or both of the sentences.
    if (run.outputBytes > STREAM_KEPT) {
        text += "  Your program printed " + bytesInWords(run.outputBytes) +
                " to standard output (the first 1 MB is in " + base + ".output).\n";
    }
    if (run.errorBytes > STREAM_KEPT) {
        text += "  Your program printed " + bytesInWords(run.errorBytes) +
                " to standard error (its first lines and its last are in " + base + ".errors).\n";
    }
    return text;
}

// A folder that did not exist before: made by this call, so it is empty.
static std::string freshFolder(const std::string &folder) {
    // The process id keeps checkers running at the same time apart, and n steps past folders left
    // under the same id. Each failure moves on to the next name, whatever its cause, so a parent
    // that cannot be written to ends in the empty string after 1000 tries.
    for (int n = 0; n < 1000; n++) {
        const std::string path =
            folder + "/drawing-" + std::to_string(processId()) + "-" + std::to_string(n);
        if (makeFolder(path.c_str()) == 0) {
            return path;
        }
    }
    return "";
}

// Draws every picture of EXERCISE into FOLDER, each in a process of its own; 0 when all were
// drawn, else what went wrong has been printed. A picture is drawn into a folder made empty for
// this check, and its records join FOLDER only once it is drawn: so a record in FOLDER that
// this check did not write can never be judged as this check's. What the pictures printed
// beyond the cap is added to FLOODS, for the verdict to tell.
static int drawAll(const std::string &self, const Exercise &exercise, const std::string &folder,
                   std::string &floods) {
    // Made inside FOLDER, so that the finished records can be renamed into place rather than
    // copied. Each path out of this function below this point removes it again.
    const std::string fresh = freshFolder(folder);
    if (fresh.empty()) {
        std::printf("%s: the checker could not make a folder in %s\n", exercise.name.c_str(),
                    folder.c_str());
        return 1;
    }
    // Passing an error code picks the filesystem calls that do not throw: a failed exists then
    // reads as false, and a failed removal is passed over.
    std::error_code ignored;
    for (std::size_t n = 1; n <= exercise.pictures.size(); n++) {
        const int number = static_cast<int>(n);
        const std::string base = folder + "/" + exercise.name + "-" + std::to_string(n);
        const std::string log = base + ".errors";
        // The child is this same program with the arguments draw, NAME, N and the fresh folder,
        // which is the five-argument draw command in main. Its two streams go to files in FOLDER
        // rather than in the fresh folder, so they outlive its removal.
        const RunResult run =
            runWithTimeLimit({self, "draw", exercise.name, std::to_string(n), fresh},
                             base + ".output", log, TIME_LIMIT);
        const std::string what = describePicture(exercise, exercise.pictures[n - 1]);
        const std::string record = recordPath(fresh, exercise.name, number);
        const std::string again = recordPath(fresh, exercise.name, number, true);
        // A clean exit is not enough. A scene that calls exit(0) before its picture is taken also
        // ends with status 0, but leaves no records; it falls through to the last of the messages
        // below.
        if (run.outcome == RunResult::Exited && run.status == 0 &&
            std::filesystem::exists(record, ignored) && std::filesystem::exists(again, ignored)) {
            bool moved = true;
            for (const std::string &made :
                 {record, again, fresh + "/" + exercise.name + "-" + std::to_string(n) + ".png"}) {
                const std::filesystem::path to =
                    std::filesystem::path(folder) / std::filesystem::path(made).filename();
                std::error_code error;
                // The two records were found just above, so this test matters for the PNG: where
                // none was written, that is no failure.
                if (std::filesystem::exists(made, ignored)) {
                    std::filesystem::rename(made, to, error);
                }
                // One failed rename keeps this false for the rest of the loop, even when the later
                // files move.
                moved = moved && !error;
            }
            if (!moved) {
                std::filesystem::remove_all(fresh, ignored);
                std::printf("%s: the checker could not move picture %zu's records into %s\n",
                            exercise.name.c_str(), n, folder.c_str());
                return 1;
            }
            floods += floodOf(run, base);
            continue;
        }
        // From here on the picture has failed. Whatever the child left half written goes first,
        // before the branches that return or exit.
        std::filesystem::remove_all(fresh, ignored);
        if (run.outcome == RunResult::Interrupted) {
            std::printf("%s: interrupted: %s while drawing picture %zu (%s). The check and all "
                        "it started have ended; nothing of this picture was kept.\n",
                        exercise.name.c_str(), run.signal.c_str(), n, what.c_str());
            std::fflush(stdout);
            // Ends the whole checker, not just this exercise, with the shell's convention for a
            // signal: a status of 2 gives 130.
            std::exit(128 + run.status);
        }
        std::printf("%s: ", exercise.name.c_str());
        if (run.outcome == RunResult::TimedOut) {
            // Told by the processor's time where the system tells it, else by the clock's.
            if (run.processor >= TIME_LIMIT) {
                std::printf("hangs: picture %zu (%s) was not drawn in %.0f seconds of computing.",
                            n, what.c_str(), TIME_LIMIT);
            } else {
                std::printf("hangs: picture %zu (%s) was not drawn in %.0f seconds of the clock, "
                            "computing.",
                            n, what.c_str(), run.clock > 0 ? run.clock : TIME_LIMIT);
            }
            std::printf(" A loop that never ends (a while where an if belongs, a counter that "
                        "never reaches its bound)?\n");
        } else if (run.outcome == RunResult::Waited) {
            std::printf("waits: picture %zu (%s) was not drawn: your program waits (for input, in "
                        "sleep, ...) rather than computing",
                        n, what.c_str());
            if (!run.signal.empty()) {
                std::printf("; it was stopped by %s.\n", run.signal.c_str());
            } else {
                std::printf(": %.1f seconds of the processor in %.0f of the clock.\n",
                            run.processor, run.clock);
            }
        } else if (run.outcome == RunResult::Crashed || contains(log, "Sanitizer")) {
            std::printf("crashed while drawing picture %zu (%s)%s%s.\n", n, what.c_str(),
                        run.signal.empty() ? "" : ": ", run.signal.c_str());
            if (!run.where.empty()) {
                std::printf("  It crashed %s.\n", run.where.c_str());
            }
        } else if (run.outcome == RunResult::NotStarted) {
            std::printf("the checker could not start %s\n", self.c_str());
        } else if (contains(log, "failed to open display") ||
                   contains(log, "Could not open display")) {
            std::printf("no picture: there is no display to open a window on. ./exercise.sh "
                        "check starts a private one where Xvfb is installed.\n");
        } else {
            std::printf("stopped with exit status %d while drawing picture %zu (%s), before its "
                        "picture was taken: exit() called by the code?\n",
                        run.status, n, what.c_str());
        }
        const std::string lines = lastLines(log, 12);
        if (!lines.empty()) {
            std::printf("  Its last lines of standard error:\n%s", lines.c_str());
        }
        // FLOODS is given only the output of pictures that were drawn, so a failed picture's flood
        // is told here. The return then leaves the later pictures undrawn.
        std::printf("%s", floodOf(run, base).c_str());
        return 1;
    }
    std::filesystem::remove_all(fresh, ignored);
    return 0;
}

static const char *findingWord(Finding finding) {
    switch (finding) {
    case Finding::Right: return "right";
    case Finding::Nearly: return "nearly right";
    default: return "wrong";
    }
}

// Returns 0 when every picture is right, 1 when one is not or could not be drawn, and 2 when the
// folder is in use or a record cannot be read. The command passes this on as its exit status.
static int check(const std::string &self, const Exercise &exercise, const std::string &references,
                 const std::string &folder) {
    // The folder has to exist before it can be locked. That it is usually there already is why the
    // result is ignored.
    makeFolder(folder.c_str());
    // The lock comes before the removals below: otherwise a second check would delete the files of
    // one still running.
    if (!lockFolder(folder)) {
        std::printf("Another check is running in %s: wait for it, then check again.\n",
                    folder.c_str());
        return 2;
    }
    // Done only while the latest check was right: this one may not be. Nor do an earlier
    // check's records and pictures stay beside this one's, which may never be drawn.
    std::remove((folder + "/" + exercise.name + ".done").c_str());
    for (int n = 1; n <= static_cast<int>(exercise.pictures.size()); n++) {
        const std::string base = folder + "/" + exercise.name + "-" + std::to_string(n);
        for (const std::string &old :
             {recordPath(folder, exercise.name, n), recordPath(folder, exercise.name, n, true),
              base + ".png", base + "-compare.png"}) {
            std::remove(old.c_str());
        }
    }
    std::string floods;
    // The done file is already gone, so an exercise that could not be drawn does not stay marked
    // as done.
    if (drawAll(self, exercise, folder, floods) != 0) {
        return 1;
    }
    const std::string whose = exercise.kind == "new" ? "the solution's" : "the lesson's";
    std::vector<PictureResult> results;
    bool right = true, nearly = true;
    for (std::size_t n = 1; n <= exercise.pictures.size(); n++) {
        const int number = static_cast<int>(n);
        const std::string stem = exercise.name + "-" + std::to_string(n);
        Drawing expected, seen, again;
        std::string error;
        // The tests stop at the first record that cannot be read, so the message is about that
        // one. The third is the picture's second record from the same run, which the comparison
        // takes along with the first.
        if (!readDrawing(recordPath(references, exercise.name, number), expected, error) ||
            !readDrawing(recordPath(folder, exercise.name, number), seen, error) ||
            !readDrawing(recordPath(folder, exercise.name, number, true), again, error)) {
            std::printf("%s: %s\n", exercise.name.c_str(), error.c_str());
            return 2;
        }
        const PictureResult result =
            comparePicture(expected, seen, again, folder + "/" + stem + "-compare.png", whose);
        results.push_back(result);
        // Right and Nearly give right false and nearly true, so the verdict is nearly right; one
        // Wrong among them makes both false.
        right = right && result.finding == Finding::Right;
        nearly = nearly && (result.finding == Finding::Right || result.finding == Finding::Nearly);
    }
    // A picture that is right also counts towards nearly, so right has to be tested first.
    std::printf("%s: %s\n", exercise.name.c_str(),
                right    ? "right"
                : nearly ? "nearly right"
                         : "wrong");
    for (std::size_t n = 1; n <= results.size(); n++) {
        const PictureResult &r = results[n - 1];
        std::printf("  picture %zu (%s): %s%s%s\n", n,
                    describePicture(exercise, exercise.pictures[n - 1]).c_str(),
                    findingWord(r.finding), r.what.empty() ? "" : ": ", r.what.c_str());
    }
    std::printf("%s", floods.c_str());
    // Nearly right is treated as not right: it gets the hint and the pictures, no done file, and
    // exit status 1.
    if (!right) {
        const std::string hint = hintFor(exercise.name, results);
        if (!hint.empty()) {
            std::printf("Hint: %s\n", hint.c_str());
        }
        std::printf("The pictures: %s/%s-N-compare.png (%s | yours | the difference in "
                    "red, each place that differs boxed in red), and %s-N.png, yours as your "
                    "GL drew it.\n",
                    folder.c_str(), exercise.name.c_str(), whose.c_str(), exercise.name.c_str());
    } else {
        std::ofstream((folder + "/" + exercise.name + ".done").c_str()) << "right\n";
    }
    return right ? 0 : 1;
}

int main(int argc, char **argv) {
    std::vector<Exercise> table;
    std::string error;
    // The table is read before the command is looked at, so no command, not even list, works
    // without it.
    if (!readTable(std::string(PACK_DIR) + "/exercises.txt", table, error)) {
        std::printf("%s\n", error.c_str());
#ifdef _WIN32
        // A cross build compiles in the Unix folders of the machine it ran on. Wine reaches
        // them through a drive that maps them (Z: maps / unless changed); Windows never does.
        if (PACK_DIR[0] == '/') {
            std::printf("The checker was built on another system, for the folder %s: build it "
                        "on this one (under Wine, a drive must map that folder).\n",
                        PACK_DIR);
        }
#endif
        return 2;
    }
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "list") {
        for (const Exercise &exercise : table) {
            // The table covers several lessons, but this program is linked with one; the others'
            // exercises are left out here and refused below.
            if (exercise.lesson == lesson.name) {
                std::printf("%s\n", exercise.name.c_str());
            }
        }
        return 0;
    }
    const Exercise *exercise = argc > 2 ? findExercise(table, argv[2]) : nullptr;
    if (exercise == nullptr || exercise->lesson != lesson.name) {
        std::printf("usage: %s check NAME | record NAME FOLDER | list, NAME an exercise of %s\n",
                    argv[0], lesson.name);
        return 2;
    }
    // The children are started by this path, so each picture is drawn by the same program that
    // judges it.
    const std::string self = selfPath(argv[0]);
    if (command == "check" && argc == 3) {
        return check(self, *exercise, std::string(PACK_DIR) + "/references", CHECK_DIR);
    }
    // Draws without judging, by the same drawAll as a check, so the files get the names that check
    // looks for among the references. Floods are printed whether or not the drawing succeeded.
    if (command == "record" && argc == 4) {
        makeFolder(argv[3]);
        std::string floods;
        const int status = drawAll(self, *exercise, argv[3], floods);
        std::printf("%s", floods.c_str());
        return status;
    }
    // Run by drawAll for one picture and therefore not named in the usage.
    if (command == "draw" && argc == 5) {
        // Text that is not a number gives 0, which the range test refuses; pictures count from 1.
        const int n = std::atoi(argv[3]);
        if (n < 1 || n > static_cast<int>(exercise->pictures.size())) {
            return 2;
        }
        // Set up before drawPicture, so that it is in force when the scene's code first runs.
        endOnCrash();
        return drawPicture(argv, *exercise, n, argv[4]);
    }
    std::printf("usage: %s check NAME | record NAME FOLDER | list\n", argv[0]);
    return 2;
}
