// A picture is drawn in a process of its own, so that a crash or a hang in the student's code
// is told as such, with what it wrote to standard error, instead of ending the check.
#include "checker.h"

#ifdef _WIN32
#include <windows.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#ifdef _MSC_VER
#include <crtdbg.h>
#endif
#else
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#endif

#ifdef _WIN32

// An argument quoted as the C runtime's command-line parser reads it back: in quotes, so blanks
// stay; a run of backslashes is taken as it is unless a quote follows, where each stands for
// two and the quote gets one of its own; so the run before the closing quote is doubled too.
static std::string quoted(const std::string &argument) {
    std::string text = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            backslashes++;
        } else {
            if (c == '"') {
                text.append(backslashes + 1, '\\');
            }
            backslashes = 0;
        }
        text += c;
    }
    text.append(backslashes, '\\');
    return text + "\"";
}

static std::string exceptionName(DWORD code) {
    switch (code) {
    case 0xC0000005:
        return "EXCEPTION_ACCESS_VIOLATION, an access violation (a bad pointer or an index past "
               "an array's end)";
    case 0xC00000FD:
        return "EXCEPTION_STACK_OVERFLOW, a stack overflow (a function that calls itself "
               "without end?)";
    case 0xC0000094: return "EXCEPTION_INT_DIVIDE_BY_ZERO, an integer division by zero";
    case 0xC000001D: return "EXCEPTION_ILLEGAL_INSTRUCTION, an illegal instruction";
    case 0xC0000409:
        return "STATUS_STACK_BUFFER_OVERRUN, a fast fail (an abort, a failed assertion, or a "
               "checked buffer overrun)";
    default: break;
    }
    char text[64];
    std::snprintf(text, sizeof text, "the exception 0x%08lX", static_cast<unsigned long>(code));
    return text;
}

RunResult runWithTimeLimit(const std::vector<std::string> &arguments, const std::string &output,
                           const std::string &errors, double seconds) {
    RunResult result;
    std::string line;
    for (const std::string &argument : arguments) {
        line += (line.empty() ? "" : " ") + quoted(argument);
    }
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE file = CreateFileA(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE errorFile = CreateFileA(errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || errorFile == INVALID_HANDLE_VALUE) {
        return result;
    }
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = file;
    startup.hStdError = errorFile;
    PROCESS_INFORMATION process = {};
    std::vector<char> command(line.begin(), line.end());
    command.push_back('\0');
    // Errors of the program's own are not shown in dialogs: a crash ends it at once.
    const UINT errorMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    const BOOL started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    SetErrorMode(errorMode);
    CloseHandle(file);
    CloseHandle(errorFile);
    if (!started) {
        return result;
    }
    const DWORD wait = WaitForSingleObject(process.hProcess, static_cast<DWORD>(seconds * 1000));
    if (wait == WAIT_TIMEOUT) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        result.outcome = RunResult::TimedOut;
    } else {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result.status = static_cast<int>(code);
        result.outcome =
            (code & 0xF0000000u) == 0xC0000000u ? RunResult::Crashed : RunResult::Exited;
        if (result.outcome == RunResult::Crashed) {
            result.signal = exceptionName(code);
        }
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return result;
}

// Without these a crash waits for someone: Windows Error Reporting, or the debugger that Wine
// starts, shows a dialog, and the check would say "hangs". So an exception's code becomes the
// exit status at once; abort (a failed assert) ends with the code MSVC's release runtime gives
// it (a fast fail), the runtimes' messages written to standard error instead of a dialog.
static LONG WINAPI endWithException(EXCEPTION_POINTERS *exception) {
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

static void endOnAbort(int) {
    TerminateProcess(GetCurrentProcess(), 0xC0000409);
}

void endOnCrash() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(endWithException);
    _set_error_mode(_OUT_TO_STDERR);
    std::signal(SIGABRT, endOnAbort);
#ifdef _MSC_VER
    _CrtSetReportMode(_CRT_ASSERT, _CRTDBG_MODE_FILE);
    _CrtSetReportFile(_CRT_ASSERT, _CRTDBG_FILE_STDERR);
    _CrtSetReportMode(_CRT_ERROR, _CRTDBG_MODE_FILE);
    _CrtSetReportFile(_CRT_ERROR, _CRTDBG_FILE_STDERR);
#endif
}

std::string selfPath(const char *argv0) {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::string(path, n) : std::string(argv0);
}

bool lockFolder(const std::string &folder) {
    // Open with no sharing: a second check's open fails until this process ends.
    const HANDLE lock = CreateFileA((folder + "\\lock").c_str(), GENERIC_WRITE, 0, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return lock != INVALID_HANDLE_VALUE;
}

#else

static std::string signalName(int number) {
    switch (number) {
    case SIGSEGV:
        return "SIGSEGV, a segmentation fault (a bad pointer or an index past an array's end)";
    case SIGBUS: return "SIGBUS, a bus error (a bad pointer)";
    case SIGFPE: return "SIGFPE, an arithmetic fault (an integer division by zero?)";
    case SIGILL: return "SIGILL, an illegal instruction";
    case SIGABRT: return "SIGABRT, an abort (a failed assertion, or a sanitizer's report)";
    default: break;
    }
    return std::string("signal ") + std::to_string(number) + " (" + strsignal(number) + ")";
}

// The processor time PID has used, all its threads, in seconds; -1 where /proc does not say.
static double processorSeconds(pid_t pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    FILE *file = std::fopen(path, "r");
    if (file == nullptr) {
        return -1;
    }
    char text[1024];
    const std::size_t n = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[n] = '\0';
    // The fields after the program's name in parentheses: state, then 10 more, then utime and
    // stime in clock ticks.
    const char *rest = std::strrchr(text, ')');
    unsigned long long user = 0, system = 0;
    if (rest == nullptr ||
        std::sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user,
                    &system) != 2) {
        return -1;
    }
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

static double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

RunResult runWithTimeLimit(const std::vector<std::string> &arguments, const std::string &output,
                           const std::string &errors, double seconds) {
    RunResult result;
    std::vector<char *> argv;
    for (const std::string &argument : arguments) {
        argv.push_back(const_cast<char *>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        return result;
    }
    if (child == 0) {
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0 && err >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            close(out);
            close(err);
        }
        // Its own process group, so that a hang is ended with everything it started.
        setpgid(0, 0);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // A loop that never ends spends the processor's time: counted where the system tells it,
    // a busy machine that gives the picture little of it does not make it a hang. A program
    // that waits without end is stopped after three times the limit.
    const double start = now();
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            break;
        }
        if (done < 0 && errno != EINTR) {
            return result;
        }
        const double used = processorSeconds(child);
        const double waited = now() - start;
        if (used >= 0 ? used >= seconds || waited >= 3 * seconds : waited >= seconds) {
            kill(-child, SIGKILL);
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            result.outcome = RunResult::TimedOut;
            return result;
        }
        usleep(10000);
    }
    if (WIFSIGNALED(status)) {
        result.outcome = RunResult::Crashed;
        result.status = WTERMSIG(status);
        result.signal = signalName(result.status);
    } else {
        result.outcome = RunResult::Exited;
        result.status = WEXITSTATUS(status);
    }
    return result;
}

// A crash signal's default action already ends the process at once.
void endOnCrash() {}

std::string selfPath(const char *argv0) {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    return n > 0 && static_cast<std::size_t>(n) < sizeof path
               ? std::string(path, static_cast<std::size_t>(n))
               : std::string(argv0);
}

bool lockFolder(const std::string &folder) {
    const int fd = open((folder + "/lock").c_str(), O_WRONLY | O_CREAT, 0644);
    // Held by the open file: released when the process ends, however it ends.
    return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
}

#endif
