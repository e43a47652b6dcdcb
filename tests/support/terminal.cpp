/*
 * Runs a program on a pseudo-terminal, collects what it writes and takes that text apart. Reads go
 * through readSome, which appends to output; nothing here removes from it, so a search sees the
 * whole history unless it is given a start offset. The answered count lets answerQuestions be
 * called again and again without replying twice. Once waitExit has reaped the program, pid is -1
 * and the destructor only closes the terminal.
 */
#include "terminal.h"
#include "clock.h"
#include "ptychild.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/wait.h>
#include <utmp.h>
#include <unistd.h>

TerminalChild::TerminalChild(const std::vector<std::string> &argv, int columns, int rows,
                             bool raw) {
    const PtyChild child = startOnPty(argv, columns, rows, raw);
    pid = child.pid;
    master = child.master;
    initialSettings = child.initialSettings;
}

TerminalChild::~TerminalChild() {
    if (pid > 0) {
        kill(pid, SIGKILL);
        // Reaps the killed program, so that no zombie stays behind.
        waitpid(pid, nullptr, 0);
    }
    if (master >= 0) {
        close(master);
    }
}

// One wait and one read of at most 4096 bytes. False means nothing was added: time ran out, the
// wait failed or the terminal was closed.
bool TerminalChild::readSome(int timeoutMs) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, timeoutMs) <= 0) {
        return false;
    }
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) {
        return false; // EIO: the program has closed the terminal
    }
    output.append(buffer, static_cast<size_t>(n));
    return true;
}

bool TerminalChild::readUntil(const std::string &text, int timeoutMs, size_t from) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The search covers output and not just the latest read, so a text split over two reads is
    // still found.
    while (output.find(text, from) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            return false;
        }
        if (!readSome(static_cast<int>(left)) && output.find(text, from) == std::string::npos) {
            // Nothing more to read: either the time is up or the terminal was closed.
            pollfd ready{master, POLLIN, 0};
            // A closed terminal makes readSome return at once; without this look the loop would
            // spin until the deadline.
            if (poll(&ready, 1, 0) > 0 && (ready.revents & (POLLHUP | POLLERR)) != 0) {
                return false;
            }
        }
    }
    return true;
}

void TerminalChild::readQuiet(int quietMs) {
    // Each arrival starts the wait afresh, so a program that never pauses for quietMs keeps the
    // call here.
    while (readSome(quietMs)) {
    }
}

void TerminalChild::readFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            return;
        }
        readSome(static_cast<int>(left));
    }
}

void TerminalChild::type(const std::string &bytes) {
    if (write(master, bytes.data(), bytes.size()) < 0) {
        throw std::runtime_error(std::string("write to the terminal: ") + std::strerror(errno));
    }
}

void TerminalChild::answerQuestions() {
    // With three questions in output and one answered, two replies go out. Each names row 1,
    // column 1, wherever the cursor is.
    for (size_t asked = count(output, POSITION_QUESTION); answered < asked; answered++) {
        type("\x1b[1;1R");
    }
}

termios TerminalChild::settings() const {
    termios current{};
    tcgetattr(master, &current);
    return current;
}

bool TerminalChild::waitExit(int timeoutMs, int &status) {
    const bool ended = waitUntil(
        [&] {
            // Keep the terminal drained, so that a program writing at its end does not block.
            while (readSome(0)) {
            }
            // WNOHANG returns 0 while the program runs, which counts as not ended and leads to
            // another look.
            return waitpid(pid, &status, WNOHANG) == pid;
        },
        timeoutMs);
    if (ended) {
        // The number may go to another process after this, so the destructor must not kill it.
        pid = -1;
        // The terminal can still hold the program's last output after its end.
        while (readSome(50)) {
        }
    }
    return ended;
}

bool sameSettings(const termios &a, const termios &b) {
    // Flags and control characters are compared; line speeds are not.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

size_t count(const std::string &text, const std::string &part) {
    size_t n = 0;
    // Stepping by one counts overlapping matches: "aa" stands twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        n++;
    }
    return n;
}

// A screen is written in runs of text, each placed by a cursor position (CSI row ; column H;
// the first at the top-left corner): the runs put in the order of their places on the screen
// give the text whole, as the program gave it.
std::vector<std::string> screenTexts(const std::string &output) {
    std::vector<std::string> texts;
    for (size_t at = 0; (at = output.find(SCREEN_BEGIN, at)) != std::string::npos;) {
        const size_t end = output.find(SCREEN_END, at);
        // A screen whose end has not arrived yet is left out.
        if (end == std::string::npos) {
            break;
        }
        struct Run {
            unsigned row, column;
            std::string text;
        };
        // SCREEN_BEGIN has already put the cursor at the top left, so text before any placement
        // belongs there.
        std::vector<Run> runs{{1, 1, ""}};
        for (size_t i = at + SCREEN_BEGIN.size(); i < end; i++) {
            // A control sequence: ESC [, parameters, one final byte from @ to ~.
            if (output[i] == '\x1b' && i + 1 < end && output[i + 1] == '[') {
                const size_t parameters = i + 2;
                i += 2;
                while (i < end && (output[i] < '@' || output[i] > '~')) {
                    i++;
                }
                if (i < end && output[i] == 'H') {
                    const std::string place = output.substr(parameters, i - parameters);
                    const size_t semicolon = place.find(';');
                    const auto number = [](const std::string &digits) {
                        return digits.empty() ? 1u : static_cast<unsigned>(std::stoul(digits));
                    };
                    // Missing numbers mean 1: "5;10" gives row 5, column 10, "5" gives (5, 1), and
                    // an empty place gives (1, 1).
                    runs.push_back(
                        {number(place.substr(0, semicolon)),
                         semicolon == std::string::npos ? 1u : number(place.substr(semicolon + 1)),
                         ""});
                }
                // i stands on the final byte, which the loop then steps over. Sequences other than
                // H leave no trace.
                continue;
            }
            runs.back().text += output[i];
        }
        // Stable, so runs at the same place keep the order they were written in; a later one does
        // not replace an earlier one.
        std::stable_sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        });
        std::string text;
        for (const Run &run : runs) {
            text += run.text;
        }
        texts.push_back(text);
        at = end;
    }
    return texts;
}
