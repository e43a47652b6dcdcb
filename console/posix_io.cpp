// The low-level pieces both halves of the POSIX console use: posix_io.h.
// Copyright The Small OpenGL lessons authors. MIT licence: see LICENSE.
#include "posix_io.h"

#include <cerrno>
#include <ctime>
#include <sys/select.h>
#include <unistd.h>

namespace {

// How long a write waits for a terminal that takes no bytes, where another program left it
// non-blocking: a terminal stopped that long has the rest of that write left out.
const long long WRITABLE_WAIT_NS = 5000000000LL;

} // namespace

bool outputIsTerminal() {
    static const bool terminal = isatty(STDOUT_FILENO) != 0;
    return terminal;
}

bool inputIsTerminal() {
    static const bool terminal = isatty(STDIN_FILENO) != 0;
    return terminal;
}

bool waitUntilReady(int fd, bool forWriting, long long waitNs) {
    const long long deadline = monotonicNs() + waitNs;
    for (;;) {
        long long left = waitNs < 0 ? 0 : deadline - monotonicNs();
        left = left > 0 ? left : 0;
        fd_set set;
        FD_ZERO(&set);
        FD_SET(fd, &set);
        timeval timeout{static_cast<time_t>(left / 1000000000LL),
                        static_cast<suseconds_t>(left % 1000000000LL / 1000)};
        // select(), not poll(): macOS does not support poll() on a terminal device.
        const int ready = select(fd + 1, forWriting ? nullptr : &set, forWriting ? &set : nullptr,
                                 nullptr, waitNs < 0 ? nullptr : &timeout);
        if (ready > 0) {
            return true;
        }
        if (ready == 0 || errno != EINTR) {
            return false;
        }
    }
}

void writeAll(const char *bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t n = write(STDOUT_FILENO, bytes, length);
        if (n < 0) {
            // A terminal left non-blocking answers a full buffer with EAGAIN: the rest of the
            // screen waits for room, as it would on a blocking terminal, so no screen is cut.
            if (errno == EINTR || ((errno == EAGAIN || errno == EWOULDBLOCK) &&
                                   waitUntilReady(STDOUT_FILENO, true, WRITABLE_WAIT_NS))) {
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
