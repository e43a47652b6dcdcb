/*
 * Makes a pseudo-terminal, forks, and turns the child into the requested program with that
 * terminal as its console. The caller receives the process and the master descriptor, and has to
 * reap the one and close the other.
 */
#include "ptychild.h"

#include <cstdlib>
#include <pty.h>
#include <stdexcept>
#include <unistd.h>
#include <utmp.h>

PtyChild startOnPty(const std::vector<std::string> &argv, int columns, int rows, bool raw,
                    const std::vector<std::pair<std::string, std::string>> &environment) {
    termios rawSettings{};
    cfmakeraw(&rawSettings);
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    std::vector<char *> args;
    for (const std::string &arg : argv) {
        args.push_back(const_cast<char *>(arg.c_str()));
    }
    args.push_back(nullptr);
    PtyChild child{-1, -1, {}};
    int slave = -1;
    if (openpty(&child.master, &slave, nullptr, raw ? &rawSettings : nullptr, &size) != 0) {
        throw std::runtime_error("openpty failed");
    }
    // Read before the fork, so the program cannot have changed them yet.
    tcgetattr(slave, &child.initialSettings);
    child.pid = fork();
    if (child.pid < 0) {
        close(slave);
        close(child.master);
        throw std::runtime_error("fork failed");
    }
    if (child.pid == 0) {
        close(child.master);
        login_tty(slave); // a session of its own, with the pty as its controlling terminal
        for (const auto &variable : environment) {
            setenv(variable.first.c_str(), variable.second.c_str(), 1);
        }
        execvp(args[0], args.data());
        // Reached only when execvp fails; _exit skips the exit handlers copied from the parent.
        _exit(127);
    }
    // With a slave descriptor open here, the master would not report the terminal closed when the
    // program ends.
    close(slave);
    return child;
}
