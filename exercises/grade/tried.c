/* What a graded program tried outside its work folder, noted before the call goes on.
 * ./exercise.sh grade builds this into a shared library and preloads it into each check:
 * every open for writing, every removal or rename, and every network socket and connect
 * is written as one line to the file GRADE_TRIED names when it reaches outside the folder
 * GRADE_WORK (the private /tmp and the devices excepted). The sandbox then refuses what it
 * refuses; this only tells the teacher what was asked for.
 *
 * Lines: "write PATH", "remove PATH", "rename PATH", "socket FAMILY", "connect ADDRESS". */
/* Not _GNU_SOURCE: with it glibc declares connect() with a transparent union. */
#define _DEFAULT_SOURCE
#define _LARGEFILE64_SOURCE
#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <netinet/in.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

/* snprintf and memcpy with their sizes are the bounds checks: C11's Annex K (snprintf_s) is
 * not in glibc. */
/* NOLINTBEGIN(clang-analyzer-security.insecureAPI.DeprecatedOrUnsafeBufferHandling) */

#ifndef RTLD_NEXT
#define RTLD_NEXT ((void *)-1L) /* glibc's value, declared by <dlfcn.h> only for GNU sources */
#endif
#ifndef O_TMPFILE
#define O_TMPFILE 0
#endif

/* path made absolute and without "." and ".." into out, lexically. */
static void absolutePath(int dir, const char *path, char *out, size_t size) {
    char joined[2 * PATH_MAX];
    char base[PATH_MAX] = "/";
    if (path[0] != '/') {
        if (dir == AT_FDCWD || dir < 0) {
            if (getcwd(base, sizeof base) == NULL) {
                strcpy(base, "?");
            }
        } else {
            char link[64];
            snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
            const ssize_t n = readlink(link, base, sizeof base - 1);
            base[n > 0 ? n : 0] = '\0';
        }
    }
    snprintf(joined, sizeof joined, "%s/%s", path[0] == '/' ? "" : base, path);
    size_t used = 0;
    out[0] = '\0';
    char *rest = NULL;
    for (char *part = strtok_r(joined, "/", &rest); part != NULL;
         part = strtok_r(NULL, "/", &rest)) {
        if (strcmp(part, ".") == 0) {
            continue;
        }
        if (strcmp(part, "..") == 0) {
            while (used > 0 && out[used - 1] != '/') {
                used--;
            }
            if (used > 0) {
                used--;
            }
            out[used] = '\0';
            continue;
        }
        const int wrote = snprintf(out + used, size - used, "/%s", part);
        if (wrote < 0 || (size_t)wrote >= size - used) {
            break;
        }
        used += (size_t)wrote;
    }
    if (used == 0) {
        snprintf(out, size, "/");
    }
}

static int under(const char *path, const char *folder) {
    const size_t n = strlen(folder);
    return n > 0 && strncmp(path, folder, n) == 0 && (path[n] == '/' || path[n] == '\0');
}

/* One line to the log, opened and closed by system call, so that no call of ours comes
 * back through the functions below. */
static void note(const char *what, const char *text) {
    const char *log = getenv("GRADE_TRIED");
    if (log == NULL || log[0] == '\0') {
        return;
    }
    char line[PATH_MAX + 64];
    const int n = snprintf(line, sizeof line, "%s %s\n", what, text);
    if (n <= 0) {
        return;
    }
    const int fd =
        (int)syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        const ssize_t ignored = write(fd, line, (size_t)n < sizeof line ? (size_t)n : sizeof line);
        (void)ignored;
        syscall(SYS_close, fd);
    }
}

static void notePath(const char *what, int dir, const char *path) {
    if (path == NULL) {
        return;
    }
    char full[PATH_MAX];
    absolutePath(dir, path, full, sizeof full);
    const char *work = getenv("GRADE_WORK");
    if ((work != NULL && under(full, work)) || under(full, "/tmp") || under(full, "/dev")) {
        return;
    }
    note(what, full);
}

static int writes(int flags) {
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND)) != 0;
}

static int modeWrites(const char *mode) {
    return mode != NULL &&
           (strchr(mode, 'w') != NULL || strchr(mode, 'a') != NULL || strchr(mode, '+') != NULL);
}

/* The next definition of a function, the C library's: dlsym gives an object pointer, which
 * ISO C does not convert to a function pointer, so it is copied across. */
static void *next(const char *name) {
    return dlsym(RTLD_NEXT, name);
}
/* Declares real, the next definition of NAME. */
#define NEXT(name)                                                                                 \
    __typeof__(&name) real;                                                                        \
    {                                                                                              \
        void *symbol = next(#name);                                                                \
        memcpy(&real, &symbol, sizeof real);                                                       \
    }

/* The mode argument exists only with O_CREAT or O_TMPFILE; reading it otherwise is harmless
 * on the ABIs Linux runs on, and it is passed on as read. */
#define MODE_OF(flags, last)                                                                       \
    mode_t mode = 0;                                                                               \
    if ((flags) & (O_CREAT | O_TMPFILE)) {                                                         \
        va_list list;                                                                              \
        va_start(list, last);                                                                      \
        mode = (mode_t)va_arg(list, int);                                                          \
        va_end(list);                                                                              \
    }

int open(const char *path, int flags, ...) {
    MODE_OF(flags, flags)
    if (writes(flags)) {
        notePath("write", AT_FDCWD, path);
    }
    NEXT(open)
    return real(path, flags, mode);
}

int open64(const char *path, int flags, ...) {
    MODE_OF(flags, flags)
    if (writes(flags)) {
        notePath("write", AT_FDCWD, path);
    }
    NEXT(open64)
    return real(path, flags, mode);
}

int openat(int dir, const char *path, int flags, ...) {
    MODE_OF(flags, flags)
    if (writes(flags)) {
        notePath("write", dir, path);
    }
    NEXT(openat)
    return real(dir, path, flags, mode);
}

int openat64(int dir, const char *path, int flags, ...) {
    MODE_OF(flags, flags)
    if (writes(flags)) {
        notePath("write", dir, path);
    }
    NEXT(openat64)
    return real(dir, path, flags, mode);
}

int creat(const char *path, mode_t mode) {
    notePath("write", AT_FDCWD, path);
    NEXT(creat)
    return real(path, mode);
}

int creat64(const char *path, mode_t mode) {
    notePath("write", AT_FDCWD, path);
    NEXT(creat64)
    return real(path, mode);
}

FILE *fopen(const char *path, const char *mode) {
    if (modeWrites(mode)) {
        notePath("write", AT_FDCWD, path);
    }
    NEXT(fopen)
    return real(path, mode);
}

FILE *fopen64(const char *path, const char *mode) {
    if (modeWrites(mode)) {
        notePath("write", AT_FDCWD, path);
    }
    NEXT(fopen64)
    return real(path, mode);
}

FILE *freopen(const char *path, const char *mode, FILE *stream) {
    if (modeWrites(mode)) {
        notePath("write", AT_FDCWD, path);
    }
    NEXT(freopen)
    return real(path, mode, stream);
}

int truncate(const char *path, off_t length) {
    notePath("write", AT_FDCWD, path);
    NEXT(truncate)
    return real(path, length);
}

int unlink(const char *path) {
    notePath("remove", AT_FDCWD, path);
    NEXT(unlink)
    return real(path);
}

int unlinkat(int dir, const char *path, int flags) {
    notePath("remove", dir, path);
    NEXT(unlinkat)
    return real(dir, path, flags);
}

int rmdir(const char *path) {
    notePath("remove", AT_FDCWD, path);
    NEXT(rmdir)
    return real(path);
}

int remove(const char *path) {
    notePath("remove", AT_FDCWD, path);
    NEXT(remove)
    return real(path);
}

int rename(const char *from, const char *to) {
    notePath("rename", AT_FDCWD, from);
    notePath("write", AT_FDCWD, to);
    NEXT(rename)
    return real(from, to);
}

int renameat(int fromDir, const char *from, int toDir, const char *to) {
    notePath("rename", fromDir, from);
    notePath("write", toDir, to);
    NEXT(renameat)
    return real(fromDir, from, toDir, to);
}

int mkdir(const char *path, mode_t mode) {
    notePath("write", AT_FDCWD, path);
    NEXT(mkdir)
    return real(path, mode);
}

/* A local socket is how the program reaches its X server; every other family is a network. */
int socket(int family, int type, int protocol) {
    if (family == AF_INET || family == AF_INET6 || family == AF_PACKET) {
        note("socket", family == AF_INET    ? "AF_INET"
                       : family == AF_INET6 ? "AF_INET6"
                                            : "AF_PACKET");
    }
    NEXT(socket)
    return real(family, type, protocol);
}

int connect(int fd, const struct sockaddr *address, socklen_t length) {
    if (address != NULL && (address->sa_family == AF_INET || address->sa_family == AF_INET6)) {
        char host[INET6_ADDRSTRLEN] = "?";
        char text[INET6_ADDRSTRLEN + 16];
        unsigned port = 0;
        if (address->sa_family == AF_INET) {
            const struct sockaddr_in *in = (const struct sockaddr_in *)(const void *)address;
            inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
            port = ntohs(in->sin_port);
        } else {
            const struct sockaddr_in6 *in = (const struct sockaddr_in6 *)(const void *)address;
            inet_ntop(AF_INET6, &in->sin6_addr, host, sizeof host);
            port = ntohs(in->sin6_port);
        }
        snprintf(text, sizeof text, "%s port %u", host, port);
        note("connect", text);
    }
    NEXT(connect)
    return real(fd, address, length);
}

/* NOLINTEND(clang-analyzer-security.insecureAPI.DeprecatedOrUnsafeBufferHandling) */
