// A program started on a pseudo-terminal of its own, as a terminal emulator starts a shell.
// Shared by the end-to-end tests (terminal.h) and the benchmark.
#ifndef TESTS_PTYCHILD_H
#define TESTS_PTYCHILD_H

#include <string>
#include <sys/types.h>
#include <termios.h>
#include <utility>
#include <vector>

struct PtyChild {
    pid_t pid;
    int master;              // the terminal's side: read what the program writes, type to it
    termios initialSettings; // the terminal's settings before the program started
};

// Opens a pty of columns x rows, raw (no echo, no output processing: the bytes read are the
// bytes written) or with the settings a new terminal has, and starts argv on it: its own
// session, the pty its controlling terminal and its standard input, output and error, the
// variables of `environment` set. argv[0] is looked up in PATH when it holds no slash.
// Throws std::runtime_error when the pty or the process cannot be made.
PtyChild startOnPty(const std::vector<std::string> &argv, int columns, int rows, bool raw,
                    const std::vector<std::pair<std::string, std::string>> &environment = {});

#endif
