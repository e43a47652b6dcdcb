// The low-level pieces both halves of the POSIX console use: posix_io.h.
// Copyright The Small OpenGL lessons authors. MIT licence: see LICENSE.
#include "posix_io.h"

#include <cerrno>
#include <ctime>
#include <unistd.h>

bool outputIsTerminal() {
    static const bool terminal = isatty(STDOUT_FILENO) != 0;
    return terminal;
}

bool inputIsTerminal() {
    static const bool terminal = isatty(STDIN_FILENO) != 0;
    return terminal;
}

void writeAll(const char *bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t n = write(STDOUT_FILENO, bytes, length);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        bytes += n;
        length -= static_cast<std::size_t>(n);
    }
}

std::size_t sequence(char *into, const char *before, unsigned n, unsigned m, char after) {
    std::size_t used = 0;
    into[used++] = '\x1b';
    into[used++] = '[';
    for (; *before != '\0' && used < 8; before++) {
        into[used++] = *before;
    }
    const unsigned values[] = {n, m};
    for (int k = 0; k < 2; k++) {
        if (k == 1) {
            into[used++] = ';';
        }
        char digits[10];
        int count = 0;
        unsigned value = values[k];
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0 && count < 10);
        while (count > 0) {
            into[used++] = digits[--count];
        }
    }
    into[used++] = after;
    return used;
}

long long monotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}
