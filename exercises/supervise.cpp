// A picture is drawn in a process of its own, so that a crash or a hang in the student's code
// is told as such, with what it wrote to standard error, instead of ending the check.
#include "checker.h"

#ifdef _WIN32
#include <windows.h>
#include <dbghelp.h>
#include <tlhelp32.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#ifdef _MSC_VER
#include <crtdbg.h>
#endif
#ifdef __GNUC__
#include <cxxabi.h>
#endif
#else
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#ifdef __linux__
#include <link.h>
#include <sys/prctl.h>
#include <ucontext.h>
#endif
extern char **environ;
#endif

// A C++ function's name as written in the source; as it is where the compiler has no
// demangler (MSVC's names come undecorated from its program database).
static std::string demangled(const std::string &name) {
#ifdef __GNUC__
    int failed = 0;
    char *text = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &failed);
    std::string result = failed == 0 && text != nullptr ? std::string(text) : name;
    std::free(text);
    return result;
#else
    return name;
#endif
}

#ifdef _WIN32

// A picture spends a few tenths of a second of the processor (under Wine here, 0.3 to 1.2 s
// until its first repaint). Five seconds of the clock in which its processes spent less than
// IDLE_SPENT between them is a wait (Sleep, a read of input), not a computation: more than
// the POSIX check's three, for the slower start of a process under Wine. A Sleep in the
// first repaint is told after 6 to 7 s of the clock.
static const double IDLE_SECONDS = 5;
static const double IDLE_SPENT = 0.02;
// The line a crashed picture writes last to standard error: "Crashed " and where, "in
// drawCube() (exercise_wirebox.exe+0x1a2b)" or "at exercise_wirebox.exe+0x1a2b".
static const char CRASH_LINE[] = "Crashed ";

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

// ---- A pipe drained into a file, its size capped ---------------------------------------------

struct Drain {
    HANDLE pipe = nullptr;
    HANDLE file = INVALID_HANDLE_VALUE;
    unsigned long long headBytes = 0; // written to the file as they come
    unsigned long long tailBytes = 0; // the last ones kept beside, written at the end
    unsigned long long total = 0;     // all the pipe carried
    unsigned long long written = 0;
    std::string tail;
};

static DWORD WINAPI drainPipe(void *argument) {
    Drain &drain = *static_cast<Drain *>(argument);
    char buffer[65536];
    DWORD n = 0;
    while (ReadFile(drain.pipe, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        drain.total += n;
        const DWORD head =
            static_cast<DWORD>(std::min<unsigned long long>(n, drain.headBytes - drain.written));
        DWORD done = 0;
        if (head > 0 && WriteFile(drain.file, buffer, head, &done, nullptr)) {
            drain.written += done;
        }
        if (drain.tailBytes > 0 && head < n) {
            drain.tail.append(buffer + head, n - head);
            if (drain.tail.size() > 2 * drain.tailBytes) {
                drain.tail.erase(0, drain.tail.size() - drain.tailBytes);
            }
        }
    }
    return 0;
}

// What was kept of the end, from its first whole line, after a line that says how much was
// left out; then the file is closed.
static void finishDrain(Drain &drain) {
    if (drain.tail.size() > drain.tailBytes) {
        drain.tail.erase(0, drain.tail.size() - drain.tailBytes);
    }
    const unsigned long long dropped = drain.total - drain.written - drain.tail.size();
    if (dropped > 0 && !drain.tail.empty()) {
        const std::size_t line = drain.tail.find('\n');
        drain.tail.erase(0, line == std::string::npos ? 0 : line + 1);
    }
    if (drain.total > drain.written + drain.tail.size()) {
        char note[96];
        std::snprintf(note, sizeof note, "\n[... %llu bytes not kept ...]\n",
                      drain.total - drain.written - drain.tail.size());
        drain.tail.insert(0, note);
    }
    DWORD done = 0;
    if (!drain.tail.empty()) {
        WriteFile(drain.file, drain.tail.data(), static_cast<DWORD>(drain.tail.size()), &done,
                  nullptr);
    }
    CloseHandle(drain.file);
    CloseHandle(drain.pipe);
}

// ---- The job that holds a picture's processes ------------------------------------------------

// The job of the picture being drawn, ended by the console's control handler; the handle is
// taken and given back under the lock, so the handler never uses a closed one.
static SRWLOCK jobLock = SRWLOCK_INIT;
static HANDLE runningJob = nullptr;
static volatile LONG interrupted = 0; // the console's event, plus 1; 0: none
static volatile LONG drawing = 0;     // a picture's process is running

// Ctrl+C, Ctrl+Break, the console closed, a logoff or a shutdown while a picture is drawn: the
// picture's processes end now, all of them; the check, told by the flag, says so and ends.
// After a close, a logoff or a shutdown the system ends the check itself once this returns.
// Between pictures the event ends the check as it would without this handler.
static BOOL WINAPI onConsoleEvent(DWORD event) {
    if (drawing == 0) {
        return FALSE;
    }
    InterlockedCompareExchange(&interrupted, static_cast<LONG>(event) + 1, 0);
    AcquireSRWLockExclusive(&jobLock);
    if (runningJob != nullptr) {
        TerminateJobObject(runningJob, STATUS_CONTROL_C_EXIT);
    }
    ReleaseSRWLockExclusive(&jobLock);
    return TRUE;
}

// The interruption as the check tells it: in words, and as the signal a POSIX check would
// have had (SIGINT, 2, for the two keys; SIGHUP, 1, for the rest), so that both end with the
// same status.
static void tellInterruption(RunResult &result) {
    result.outcome = RunResult::Interrupted;
    switch (interrupted - 1) {
    case CTRL_C_EVENT: result.signal = "CTRL_C_EVENT (Ctrl+C)"; break;
    case CTRL_BREAK_EVENT: result.signal = "CTRL_BREAK_EVENT (Ctrl+Break)"; break;
    case CTRL_CLOSE_EVENT: result.signal = "CTRL_CLOSE_EVENT (the console was closed)"; break;
    default: result.signal = "the end of the session (a logoff or a shutdown)"; break;
    }
    result.status = interrupted - 1 <= CTRL_BREAK_EVENT ? 2 : 1;
}

static void setRunningJob(HANDLE job) {
    AcquireSRWLockExclusive(&jobLock);
    runningJob = job;
    ReleaseSRWLockExclusive(&jobLock);
}

static double seconds100ns(const FILETIME &time) {
    return static_cast<double>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                               time.dwLowDateTime) /
           1e7;
}

// The processor time of the job's processes (or of PROCESS alone where there is no job), in
// seconds. The job's accounting counts the processes that ended too, but Wine leaves it at
// zero; so the time of every thread of its processes is counted as well, each thread's
// largest seen kept in THREADS after it ends.
static double processorSeconds(HANDLE job, DWORD process, std::map<DWORD, double> &threads) {
    double accounted = 0;
    std::vector<DWORD> processes(1, process);
    if (job != nullptr) {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting = {};
        if (QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting,
                                      sizeof accounting, nullptr)) {
            accounted = static_cast<double>(accounting.TotalUserTime.QuadPart +
                                            accounting.TotalKernelTime.QuadPart) /
                        1e7;
        }
        // JOBOBJECT_BASIC_PROCESS_ID_LIST with room for 256: its own array has one element,
        // and the compiler may take an index past it for unreachable.
        struct {
            DWORD assigned, listed;
            ULONG_PTR ids[256];
        } list = {};
        if (QueryInformationJobObject(job, JobObjectBasicProcessIdList, &list, sizeof list,
                                      nullptr)) {
            processes.clear();
            for (DWORD i = 0; i < list.listed && i < 256; i++) {
                processes.push_back(static_cast<DWORD>(list.ids[i]));
            }
        }
    }
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
        THREADENTRY32 entry = {};
        entry.dwSize = sizeof entry;
        for (BOOL more = Thread32First(snapshot, &entry); more;
             more = Thread32Next(snapshot, &entry)) {
            if (std::find(processes.begin(), processes.end(), entry.th32OwnerProcessID) ==
                processes.end()) {
                continue;
            }
            const HANDLE thread =
                OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
            FILETIME created, ended, kernel, user;
            if (thread != nullptr && GetThreadTimes(thread, &created, &ended, &kernel, &user)) {
                double &seen = threads[entry.th32ThreadID];
                seen = std::max(seen, seconds100ns(kernel) + seconds100ns(user));
            }
            if (thread != nullptr) {
                CloseHandle(thread);
            }
        }
        CloseHandle(snapshot);
    }
    double counted = 0;
    for (const auto &thread : threads) {
        counted += thread.second;
    }
    return std::max(accounted, counted);
}

// The function and place that the picture's last line of standard error names, if it crashed.
static std::string crashPlace(const std::string &errors) {
    std::ifstream in(errors);
    std::string line, where;
    while (std::getline(in, line)) {
        const std::string rest = line.compare(0, sizeof CRASH_LINE - 1, CRASH_LINE) == 0
                                     ? line.substr(sizeof CRASH_LINE - 1)
                                     : "";
        if (rest.compare(0, 3, "in ") == 0 || rest.compare(0, 3, "at ") == 0) {
            where = rest;
        }
    }
    while (!where.empty() && (where.back() == '\r' || where.back() == '.')) {
        where.pop_back();
    }
    return where;
}

// A pipe whose writing end the child inherits; the reading end stays with the check.
static bool makePipe(HANDLE &reading, HANDLE &writing) {
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    return CreatePipe(&reading, &writing, &inherit, 0) &&
           SetHandleInformation(reading, HANDLE_FLAG_INHERIT, 0);
}

// The check's standard input, for the child, inheritable; the null device where there is none.
static HANDLE childInput() {
    HANDLE input = nullptr;
    const HANDLE own = GetStdHandle(STD_INPUT_HANDLE);
    if (own != nullptr && own != INVALID_HANDLE_VALUE &&
        DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &input, 0, TRUE,
                        DUPLICATE_SAME_ACCESS)) {
        return input;
    }
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    input = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                        OPEN_EXISTING, 0, nullptr);
    return input == INVALID_HANDLE_VALUE ? nullptr : input;
}

// Starts the command suspended, inheriting the three handles alone (not the check's lock, nor
// any other handle the check may have made inheritable), with no window of its own.
static bool startSuspended(std::string line, HANDLE (&handles)[3], PROCESS_INFORMATION &process) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<char> attributes(size);
    const auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
        return false;
    }
    bool started = false;
    if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                  sizeof handles, nullptr, nullptr)) {
        STARTUPINFOEXA startup = {};
        startup.StartupInfo.cb = sizeof startup;
        startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        startup.StartupInfo.hStdInput = handles[0];
        startup.StartupInfo.hStdOutput = handles[1];
        startup.StartupInfo.hStdError = handles[2];
        startup.lpAttributeList = list;
        std::vector<char> command(line.begin(), line.end());
        command.push_back('\0');
        // Errors of the program's own are not shown in dialogs: a crash ends it at once.
        const UINT errorMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
        started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE,
                                 CREATE_SUSPENDED | CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT,
                                 nullptr, nullptr, &startup.StartupInfo, &process) != 0;
        SetErrorMode(errorMode);
    }
    DeleteProcThreadAttributeList(list);
    return started;
}

// A job that ends every process in it when its last handle closes: when the check ends,
// however it ends, nothing it started goes on.
static HANDLE makeJob() {
    const HANDLE job = CreateJobObjectA(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job != nullptr &&
        !SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        CloseHandle(job);
        return nullptr;
    }
    return job;
}

static Drain outputDrain, errorDrain;

RunResult runWithTimeLimit(const std::vector<std::string> &arguments, const std::string &output,
                           const std::string &errors, double seconds) {
    RunResult result;
    static const bool handled = SetConsoleCtrlHandler(onConsoleEvent, TRUE) != 0;
    (void)handled;
    if (interrupted != 0) {
        tellInterruption(result);
        return result;
    }
    InterlockedExchange(&drawing, 1);
    std::string line;
    for (const std::string &argument : arguments) {
        line += (line.empty() ? "" : " ") + quoted(argument);
    }
    outputDrain = Drain();
    errorDrain = Drain();
    // Of each stream the first megabyte is kept; of standard error, where a crash's last words
    // are, its first and its last half megabyte. The rest is counted and dropped: a loop that
    // prints fills no disk.
    outputDrain.headBytes = STREAM_KEPT - 64; // room for the line that tells what was left out
    errorDrain.headBytes = STREAM_KEPT / 2;
    errorDrain.tailBytes = STREAM_KEPT / 2 - 64;
    HANDLE handles[3] = {childInput(), nullptr, nullptr};
    outputDrain.file = CreateFileA(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    errorDrain.file = CreateFileA(errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    PROCESS_INFORMATION process = {};
    const bool ready = handles[0] != nullptr && outputDrain.file != INVALID_HANDLE_VALUE &&
                       errorDrain.file != INVALID_HANDLE_VALUE &&
                       makePipe(outputDrain.pipe, handles[1]) &&
                       makePipe(errorDrain.pipe, handles[2]);
    const bool started = ready && startSuspended(line, handles, process);
    for (HANDLE handle : handles) {
        if (handle != nullptr) {
            CloseHandle(handle);
        }
    }
    HANDLE drains[2] = {};
    if (started) {
        drains[0] = CreateThread(nullptr, 0, drainPipe, &outputDrain, 0, nullptr);
        drains[1] = CreateThread(nullptr, 0, drainPipe, &errorDrain, 0, nullptr);
    }
    if (!started || drains[0] == nullptr || drains[1] == nullptr) {
        if (started) {
            TerminateProcess(process.hProcess, 1);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        for (Drain *drain : {&outputDrain, &errorDrain}) {
            if (drain->file != INVALID_HANDLE_VALUE) {
                CloseHandle(drain->file);
            }
            if (drain->pipe != nullptr) {
                CloseHandle(drain->pipe);
            }
        }
        InterlockedExchange(&drawing, 0);
        return result;
    }
    // In the job before it runs a single instruction, so that whatever it starts is in it too.
    // Where the check already runs in a job that allows no other (Windows 7), the child alone.
    HANDLE job = makeJob();
    if (job != nullptr && !AssignProcessToJobObject(job, process.hProcess)) {
        CloseHandle(job);
        job = nullptr;
    }
    setRunningJob(job);
    if (interrupted == 0) {
        ResumeThread(process.hThread);
    }

    // A loop that never ends spends the processor's time, counted for all the picture's
    // processes: a busy machine that gives them little of it does not make a hang. One that
    // spends none for IDLE_SECONDS of the clock waits; so does one still drawing after three
    // times the limit of the clock.
    const ULONGLONG start = GetTickCount64();
    std::map<DWORD, double> threads;
    double spentAtBusy = 0, clockAtBusy = 0;
    result.outcome = RunResult::Exited;
    for (;;) {
        const bool ended = WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0;
        result.processor = processorSeconds(job, process.dwProcessId, threads);
        result.clock = static_cast<double>(GetTickCount64() - start) / 1000;
        if (ended) {
            break;
        }
        if (result.processor - spentAtBusy >= IDLE_SPENT) {
            spentAtBusy = result.processor;
            clockAtBusy = result.clock;
        }
        if (interrupted != 0) {
            break;
        }
        if (result.processor >= seconds) {
            result.outcome = RunResult::TimedOut;
        } else if (result.clock - clockAtBusy >= IDLE_SECONDS || result.clock >= 3 * seconds) {
            result.outcome = result.clock - clockAtBusy >= IDLE_SECONDS ? RunResult::Waited
                                                                        : RunResult::TimedOut;
        } else {
            continue;
        }
        break;
    }
    // Whatever the picture left running ends with it.
    if (job != nullptr) {
        TerminateJobObject(job, 1);
    } else {
        TerminateProcess(process.hProcess, 1);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    setRunningJob(nullptr);
    if (job != nullptr) {
        CloseHandle(job);
    }
    // The pipes close with the last process that holds them; without a job, a process the
    // picture started may still hold one, and the reads are given up.
    if (WaitForMultipleObjects(2, drains, TRUE, 5000) == WAIT_TIMEOUT) {
        CancelSynchronousIo(drains[0]);
        CancelSynchronousIo(drains[1]);
        WaitForMultipleObjects(2, drains, TRUE, INFINITE);
    }
    CloseHandle(drains[0]);
    CloseHandle(drains[1]);
    finishDrain(outputDrain);
    finishDrain(errorDrain);
    result.outputBytes = outputDrain.total;
    result.errorBytes = errorDrain.total;
    if (interrupted != 0) {
        tellInterruption(result);
    }
    if (result.outcome == RunResult::Exited) {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result.status = static_cast<int>(code);
        if ((code & 0xF0000000u) == 0xC0000000u) {
            result.outcome = RunResult::Crashed;
            result.signal = exceptionName(code);
            result.where = crashPlace(errors);
        }
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    InterlockedExchange(&drawing, 0);
    return result;
}

// ---- In the process that draws -------------------------------------------------------------

// Where the exception happened, as a line of standard error that the check reads back:
// "Crashed in FUNCTION, FILE line N (MODULE+0xOFFSET)." with as much of it as can be had. The
// names come from dbghelp where it has the image's symbols (MSVC's program database, or the
// DWARF of a MinGW build with -g, which Wine's dbghelp reads), else from the COFF symbol table
// that MinGW's linker writes into the image; the file and line from dbghelp alone.
static void *crashAddress = nullptr;

// The function symbol of MODULE's COFF symbol table (PE/COFF: the file header's
// PointerToSymbolTable; 18-byte records, each followed by its auxiliary ones, then the string
// table) nearest below RVA; empty where the image has none.
static std::string coffFunction(HMODULE module, const char *path, DWORD64 rva) {
    const auto base = reinterpret_cast<const unsigned char *>(module);
    const auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_FILE_HEADER &header = nt->FileHeader;
    const IMAGE_SECTION_HEADER *sections = IMAGE_FIRST_SECTION(nt);
    if (header.PointerToSymbolTable == 0 || header.NumberOfSymbols == 0) {
        return "";
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t table = header.PointerToSymbolTable;
    const std::size_t strings = table + std::size_t{IMAGE_SIZEOF_SYMBOL} * header.NumberOfSymbols;
    if (strings > file.size()) {
        return "";
    }
    std::string best;
    DWORD64 bestRva = 0;
    for (DWORD i = 0; i < header.NumberOfSymbols; i++) {
        IMAGE_SYMBOL symbol;
        std::memcpy(&symbol, file.data() + table + std::size_t{IMAGE_SIZEOF_SYMBOL} * i,
                    IMAGE_SIZEOF_SYMBOL);
        const DWORD auxiliary = symbol.NumberOfAuxSymbols;
        if (symbol.SectionNumber > 0 && symbol.SectionNumber <= header.NumberOfSections &&
            ISFCN(symbol.Type)) {
            const DWORD64 at = sections[symbol.SectionNumber - 1].VirtualAddress + symbol.Value;
            if (at <= rva && at >= bestRva) {
                bestRva = at;
                if (symbol.N.Name.Short != 0) {
                    best.assign(reinterpret_cast<const char *>(symbol.N.ShortName),
                                strnlen(reinterpret_cast<const char *>(symbol.N.ShortName), 8));
                } else if (strings + symbol.N.Name.Long < file.size()) {
                    best = file.data() + strings + symbol.N.Name.Long;
                }
            }
        }
        i += auxiliary;
    }
    return best;
}

static DWORD WINAPI tellWhere(void *) {
    const auto address = reinterpret_cast<DWORD64>(crashAddress);
    std::string place, where;
    HMODULE module = nullptr;
    char path[MAX_PATH] = "";
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(crashAddress), &module) &&
        GetModuleFileNameA(module, path, MAX_PATH) > 0) {
        const char *name = std::strrchr(path, '\\');
        char text[MAX_PATH + 32];
        std::snprintf(text, sizeof text, "%s+0x%llx", name != nullptr ? name + 1 : path,
                      static_cast<unsigned long long>(address - reinterpret_cast<DWORD64>(module)));
        place = text;
        where = "at " + place;
        const std::string function =
            coffFunction(module, path, address - reinterpret_cast<DWORD64>(module));
        if (!function.empty()) {
            where = "in " + demangled(function) + " (" + place + ")";
        }
    }
    const HANDLE self = GetCurrentProcess();
    SymSetOptions(SYMOPT_UNDNAME | SYMOPT_LOAD_LINES | SYMOPT_DEFERRED_LOADS);
    if (SymInitialize(self, nullptr, TRUE)) {
        struct {
            SYMBOL_INFO info;
            char name[512];
        } symbol = {};
        symbol.info.SizeOfStruct = sizeof symbol.info;
        symbol.info.MaxNameLen = sizeof symbol.name;
        DWORD64 offset = 0;
        IMAGEHLP_MODULE64 image = {};
        image.SizeOfStruct = sizeof image;
        // Exports alone (all Wine's dbghelp has of a MinGW build without -g) would name the
        // nearest exported function, not the one that crashed.
        if (SymGetModuleInfo64(self, address, &image) && image.SymType != SymExport &&
            image.SymType != SymNone && SymFromAddr(self, address, &offset, &symbol.info)) {
            std::string function = demangled(symbol.info.Name);
            IMAGEHLP_LINE64 line = {};
            line.SizeOfStruct = sizeof line;
            DWORD column = 0;
            if (SymGetLineFromAddr64(self, address, &column, &line) && line.FileName != nullptr) {
                const char *file = std::strrchr(line.FileName, '\\');
                function += std::string(", ") + (file != nullptr ? file + 1 : line.FileName) +
                            " line " + std::to_string(line.LineNumber);
            }
            where = "in " + function + (place.empty() ? "" : " (" + place + ")");
        }
        SymCleanup(self);
    }
    if (!where.empty()) {
        const std::string text = "\n" + std::string(CRASH_LINE) + where + ".\n";
        DWORD done = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()),
                  &done, nullptr);
    }
    return 0;
}

// Without these a crash waits for someone: Windows Error Reporting, or the debugger that Wine
// starts, shows a dialog, and the check would say "hangs". So an exception's code becomes the
// exit status at once, after a line that says where; abort (a failed assert) ends with the
// code MSVC's release runtime gives it (a fast fail), the runtimes' messages written to
// standard error instead of a dialog. Where is found on a thread of its own: the crashed one
// may have no stack left.
static LONG WINAPI endWithException(EXCEPTION_POINTERS *exception) {
    crashAddress = exception->ExceptionRecord->ExceptionAddress;
    const HANDLE thread = CreateThread(nullptr, 1 << 20, tellWhere, nullptr, 0, nullptr);
    if (thread != nullptr) {
        WaitForSingleObject(thread, 10000);
    }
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
    // Open with no sharing: a second check's open fails until this process ends. The handle
    // is not inheritable (no security attributes), and a picture's process inherits its three
    // standard handles alone: one that held the lock could outlive the check and keep every
    // later check of the folder out.
    const HANDLE lock = CreateFileA((folder + "\\lock").c_str(), GENERIC_WRITE, 0, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return lock != INVALID_HANDLE_VALUE;
}

#else

// What is kept of a picture's output, and how long a picture may go on. A picture of the
// lessons prints nothing and takes a few tenths of a second of the processor: all of these are
// far above what a right answer needs, and low enough to tell a fault in seconds.
// Of the STREAM_KEPT bytes of standard error kept, its last ones: a crash's message comes last.
static const std::size_t ERRORS_TAIL = 64 << 10;
// A picture uses the processor from its start to its end, but for the moments it waits for the
// X server; a process that spends less than IDLE_PROCESSOR seconds in IDLE_CLOCK seconds of the
// clock, and none of whose processes is runnable, waits for something that does not come.
static const double IDLE_CLOCK = 3.0;
static const double IDLE_PROCESSOR = 0.02;
static const double SAMPLE_SECONDS = 0.1; // how often the processes' state is read
static const int CRASH_DESCRIPTOR = 3;    // where the drawing process tells its backtrace
static const char CRASH_VARIABLE[] = "EXERCISE_CRASH_DESCRIPTOR";

static std::string signalName(int number) {
    switch (number) {
    case SIGSEGV:
        return "SIGSEGV, a segmentation fault (a bad pointer or an index past an array's end)";
    case SIGBUS: return "SIGBUS, a bus error (a bad pointer)";
    case SIGFPE: return "SIGFPE, an arithmetic fault (an integer division by zero?)";
    case SIGILL: return "SIGILL, an illegal instruction";
    case SIGABRT: return "SIGABRT, an abort (a failed assertion, or a sanitizer's report)";
    case SIGINT: return "SIGINT (Ctrl+C)";
    case SIGTERM: return "SIGTERM (asked to end)";
    case SIGHUP: return "SIGHUP (the terminal was closed)";
    case SIGQUIT: return "SIGQUIT (Ctrl+\\)";
    case SIGTTIN: return "SIGTTIN: it read the terminal, which a check does not give it";
    case SIGTTOU: return "SIGTTOU: it changed the terminal's settings";
    case SIGSTOP: return "SIGSTOP";
    case SIGTSTP: return "SIGTSTP (Ctrl+Z)";
    default: break;
    }
    return std::string("signal ") + std::to_string(number) + " (" + strsignal(number) + ")";
}

static double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// ---- Ending the check on a signal ----------------------------------------------------------

// The drawing process is in a process group of its own (so that a hang ends with all it
// started), which the terminal's Ctrl+C does not reach: the check ends it.
static const int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
static volatile sig_atomic_t interruption = 0; // the signal that ended the check, 0: none
static volatile sig_atomic_t supervised = 0;   // the drawing process, 0 between pictures

static void onEndingSignal(int number) {
    interruption = number;
    const pid_t child = supervised;
    if (child > 0) {
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
        return; // runWithTimeLimit reaps it and tells the caller
    }
    static const char line[] = "interrupted: the check was ended by a signal\n";
    ssize_t written = write(STDOUT_FILENO, line, sizeof line - 1);
    (void)written;
    _exit(128 + number);
}

static void handleEndingSignals() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    for (int number : endingSignals) {
        struct sigaction was {};
        sigaction(number, nullptr, &was);
        if (was.sa_handler == SIG_IGN) {
            continue; // ignored at start (nohup): it stays ignored
        }
        struct sigaction action {};
        action.sa_handler = onEndingSignal;
        sigemptyset(&action.sa_mask);
        for (int other : endingSignals) {
            sigaddset(&action.sa_mask, other);
        }
        sigaction(number, &action, nullptr);
    }
}

// ---- The processes of a picture, as /proc tells them -------------------------------------

struct GroupState {
    double processor = -1; // seconds, all its processes and their threads; -1: not known
    bool runnable = false;
};

// Every process of process group GROUP, and what the leader's reaped children used.
static GroupState groupState(pid_t group) {
    GroupState state;
    DIR *proc = opendir("/proc");
    if (proc == nullptr) {
        return state;
    }
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    state.processor = 0;
    while (const dirent *entry = readdir(proc)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') {
            continue;
        }
        const std::string path = std::string("/proc/") + entry->d_name + "/stat";
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        char text[1024];
        const ssize_t n = read(fd, text, sizeof text - 1);
        close(fd);
        if (n <= 0) {
            continue;
        }
        text[n] = '\0';
        // After the program's name in parentheses: state, ppid, pgrp, then 8 more, then utime,
        // stime, cutime and cstime in clock ticks.
        const char *rest = std::strrchr(text, ')');
        char s = 0;
        long long pgrp = 0;
        unsigned long long user = 0, system = 0, childUser = 0, childSystem = 0;
        if (rest == nullptr ||
            std::sscanf(rest + 1,
                        " %c %*d %lld %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %llu %llu", &s,
                        &pgrp, &user, &system, &childUser, &childSystem) != 6 ||
            pgrp != group) {
            continue;
        }
        unsigned long long ticks = user + system;
        if (std::atoll(entry->d_name) == group) {
            ticks += childUser + childSystem;
        }
        state.processor += static_cast<double>(ticks) / tick;
        state.runnable = state.runnable || s == 'R';
    }
    closedir(proc);
    return state;
}

// ---- The streams ---------------------------------------------------------------------------

// One of the child's streams: read from a pipe, the first bytes written to a file, for
// standard error the last ones kept aside and written at the end.
struct Stream {
    int pipe = -1;
    int file = -1;
    std::size_t head = STREAM_KEPT; // bytes that go to the file as they come
    unsigned long long total = 0;
    std::string tail; // past the head: the last bytes, at most ERRORS_TAIL once trimmed
    bool keepTail = false;
    bool trimmed = false;
    bool toText = false; // the head kept in TEXT instead of a file
    std::string text;
};

static void closeDescriptor(int &fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

// Reads what is there; false at the end of the stream.
static bool drain(Stream &stream) {
    char buffer[65536];
    const ssize_t n = read(stream.pipe, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
        return true;
    }
    if (n <= 0) {
        closeDescriptor(stream.pipe);
        return false;
    }
    const auto count = static_cast<std::size_t>(n);
    const std::size_t written =
        stream.total < stream.head ? std::min<std::size_t>(count, stream.head - stream.total) : 0;
    if (written > 0 && stream.toText) {
        stream.text.append(buffer, written);
    } else if (written > 0 && stream.file >= 0) {
        ssize_t done = write(stream.file, buffer, written);
        (void)done;
    }
    if (stream.keepTail && written < count) {
        stream.tail.append(buffer + written, count - written);
        if (stream.tail.size() > 2 * ERRORS_TAIL) {
            stream.tail.erase(0, stream.tail.size() - ERRORS_TAIL);
            stream.trimmed = true;
        }
    }
    stream.total += count;
    return true;
}

// The kept end of standard error, from its first full line, after a line that says what was
// left out.
static void finish(Stream &stream) {
    if (stream.file >= 0 && !stream.tail.empty()) {
        std::string tail = stream.tail;
        if (stream.trimmed || tail.size() > ERRORS_TAIL) {
            tail.erase(0, tail.size() - std::min(tail.size(), ERRORS_TAIL));
            const std::size_t line = tail.find('\n');
            tail.erase(0, line == std::string::npos ? 0 : line + 1);
            const unsigned long long left = stream.total - stream.head - tail.size();
            tail = "\n[... " + std::to_string(left) + " bytes left out ...]\n" + tail;
        }
        ssize_t done = write(stream.file, tail.data(), tail.size());
        (void)done;
    }
    closeDescriptor(stream.file);
    closeDescriptor(stream.pipe);
}

static bool makePipe(int ends[2]) {
    if (pipe(ends) != 0) {
        return false;
    }
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    return true;
}

// Waits up to MILLISECONDS for any of STREAMS to have something, and reads it.
static void drainSome(Stream *const (&streams)[3], int milliseconds) {
    pollfd fds[3];
    nfds_t count = 0;
    for (Stream *stream : streams) {
        if (stream->pipe >= 0) {
            fds[count++] = {stream->pipe, POLLIN, 0};
        }
    }
    if (count == 0 || poll(fds, count, milliseconds) <= 0) {
        return;
    }
    for (nfds_t i = 0; i < count; i++) {
        for (Stream *stream : streams) {
            if (fds[i].revents != 0 && stream->pipe == fds[i].fd) {
                drain(*stream);
            }
        }
    }
}

// In the child after fork: FD becomes TARGET, open across exec.
static void moveTo(int fd, int target) {
    if (fd == target) {
        fcntl(fd, F_SETFD, 0);
    } else {
        dup2(fd, target);
    }
}

// ---- Where a crash was ---------------------------------------------------------------------

static std::vector<std::string> splitLines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// addr2line's answer for ADDRESSES (in the file's own numbering) in EXECUTABLE: for each a
// function and a file:line; empty where it is not installed or fails.
static std::vector<std::string> symbolize(const std::string &executable,
                                          const std::vector<std::string> &addresses) {
    std::vector<std::string> arguments = {"addr2line", "-f", "-C", "-e", executable};
    arguments.insert(arguments.end(), addresses.begin(), addresses.end());
    std::vector<char *> argv;
    for (const std::string &argument : arguments) {
        argv.push_back(const_cast<char *>(argument.c_str()));
    }
    argv.push_back(nullptr);
    int ends[2];
    if (!makePipe(ends)) {
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        moveTo(ends[1], STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, STDERR_FILENO);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(ends[1]);
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while (child > 0 &&
           ((n = read(ends[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))) {
        text.append(buffer, static_cast<std::size_t>(n > 0 ? n : 0));
    }
    close(ends[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        return {};
    }
    return splitLines(text);
}

// The backtrace the drawing process wrote as it crashed (endOnCrash): its first frame in the
// student's code, the function with its file and line where the build has them. Frames in the
// C library, GL, the driver (other files than the executable) and the checker's own files are
// passed over.
static std::string crashPlace(const std::string &executable, const std::string &report) {
    unsigned long long bias = 0, low = 0, high = 0, pc = 0;
    std::vector<unsigned long long> frames;
    std::vector<std::string> symbols;
    for (const std::string &line : splitLines(report)) {
        unsigned long long value = 0;
        if (std::sscanf(line.c_str(), "executable %llx %llx %llx", &bias, &low, &high) == 3) {
            continue;
        }
        if (std::sscanf(line.c_str(), "pc %llx", &value) == 1) {
            pc = value;
        } else if (std::sscanf(line.c_str(), "frame %llx", &value) == 1) {
            frames.push_back(value);
        } else if (!line.empty()) {
            symbols.push_back(line); // backtrace_symbols_fd's, a line a frame
        }
    }
    std::vector<std::string> addresses;
    std::vector<std::size_t> indices;
    for (std::size_t i = 0; i < frames.size(); i++) {
        if (frames[i] >= low && frames[i] < high) {
            // A return address is past its call; the interrupted instruction itself is not.
            const unsigned long long address = frames[i] - bias - (frames[i] == pc ? 0 : 1);
            char hex[32];
            std::snprintf(hex, sizeof hex, "%llx", address);
            addresses.emplace_back(hex);
            indices.push_back(i);
        }
    }
    if (addresses.empty()) {
        return "";
    }
    const std::vector<std::string> names = symbolize(executable, addresses);
    const std::string own = std::string(EXERCISES_DIR) + "/";
    const std::string tree = std::string(EXERCISES_DIR).substr(0, own.size() - 10);
    for (std::size_t k = 0; k + 1 < names.size(); k += 2) {
        const std::string &function = names[k];
        std::string file = names[k + 1];
        if (file.compare(0, own.size(), own) == 0 || function == "??") {
            continue;
        }
        const std::size_t discriminator = file.find(" (discriminator");
        if (discriminator != std::string::npos) {
            file.erase(discriminator);
        }
        if (file.compare(0, tree.size(), tree) == 0) {
            file.erase(0, tree.size());
        }
        return "in " + function + (file.compare(0, 2, "??") == 0 ? "" : ", " + file);
    }
    if (!names.empty()) {
        return "";
    }
    // No addr2line: the name backtrace_symbols gave the first frame in the executable,
    // "path(name+0x1f) [0x...]", where the executable exports its symbols.
    for (std::size_t i : indices) {
        if (i < symbols.size()) {
            const std::string &line = symbols[i];
            const std::size_t open = line.find('('), plus = line.find('+', open);
            if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
                return "in " + demangled(line.substr(open + 1, plus - open - 1));
            }
        }
    }
    return "";
}

// ---- Running a picture ---------------------------------------------------------------------

static void endGroup(pid_t child) {
    kill(-child, SIGKILL);
    kill(child, SIGKILL);
}

RunResult runWithTimeLimit(const std::vector<std::string> &arguments, const std::string &output,
                           const std::string &errors, double seconds) {
    RunResult result;
    handleEndingSignals();
    if (interruption != 0) {
        result.outcome = RunResult::Interrupted;
        result.status = interruption;
        result.signal = signalName(interruption);
        return result;
    }
    // Everything is made before fork: the child only moves descriptors and starts the program.
    std::vector<char *> argv;
    for (const std::string &argument : arguments) {
        argv.push_back(const_cast<char *>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const std::string crashSetting =
        std::string(CRASH_VARIABLE) + "=" + std::to_string(CRASH_DESCRIPTOR);
    std::vector<char *> environment;
    for (char **variable = environ; *variable != nullptr; variable++) {
        if (std::strncmp(*variable, CRASH_VARIABLE, sizeof CRASH_VARIABLE - 1) != 0) {
            environment.push_back(*variable);
        }
    }
    environment.push_back(const_cast<char *>(crashSetting.c_str()));
    environment.push_back(nullptr);
    Stream out, err, crash;
    err.head = STREAM_KEPT - ERRORS_TAIL - 64; // room for the line that says what was left out
    err.keepTail = true;
    crash.head = 64 << 10;
    crash.toText = true;
    Stream *const streams[3] = {&out, &err, &crash};
    int outEnds[2], errEnds[2], crashEnds[2];
    out.file = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    err.file = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out.file < 0 || err.file < 0 || !makePipe(outEnds) || !makePipe(errEnds) ||
        !makePipe(crashEnds)) {
        closeDescriptor(out.file);
        closeDescriptor(err.file);
        return result;
    }
    out.pipe = outEnds[0];
    err.pipe = errEnds[0];
    crash.pipe = crashEnds[0];
    // The ending signals wait until the child is known, so that none leaves it behind.
    sigset_t ending, was;
    sigemptyset(&ending);
    for (int number : endingSignals) {
        sigaddset(&ending, number);
    }
    sigprocmask(SIG_BLOCK, &ending, &was);
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
#ifdef __linux__
        // Killed with the check, however the check ends, even by SIGKILL; a check already
        // gone before the call would send nothing.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);
        }
#else
        (void)parent;
#endif
        // Its own process group, so that a hang is ended with everything it started.
        setpgid(0, 0);
        moveTo(outEnds[1], STDOUT_FILENO);
        moveTo(errEnds[1], STDERR_FILENO);
        moveTo(crashEnds[1], CRASH_DESCRIPTOR);
        // Nothing else of the check's is inherited: no lock outlives its holder.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
        close_range(CRASH_DESCRIPTOR + 1, ~0U, 0);
#else
        for (int fd = CRASH_DESCRIPTOR + 1; fd < 1024; fd++) {
            close(fd);
        }
#endif
        // Where the check is gone and nothing watches the time (a Mac has no parent-death
        // signal), a loop still ends a few seconds after its limit.
        rlimit processor{};
        processor.rlim_cur = static_cast<rlim_t>(seconds) + 5;
        processor.rlim_max = processor.rlim_cur + 1;
        setrlimit(RLIMIT_CPU, &processor);
        sigprocmask(SIG_SETMASK, &was, nullptr);
        execve(argv[0], argv.data(), environment.data());
        _exit(127);
    }
    if (child > 0) {
        setpgid(child, child);
        supervised = child;
    }
    sigprocmask(SIG_SETMASK, &was, nullptr);
    close(outEnds[1]);
    close(errEnds[1]);
    close(crashEnds[1]);
    if (child < 0) {
        finish(out);
        finish(err);
        closeDescriptor(crash.pipe);
        return result;
    }
    // A loop that never ends spends the processor's time: counted where the system tells it,
    // so that a busy machine that gives the picture little of it does not make it a hang. A
    // program that waits spends none. Without /proc (a Mac), the clock alone.
    const double start = now();
    double sampled = 0, markClock = start, markProcessor = 0;
    int samples = 0, runnable = 0;
    int status = 0;
    for (;;) {
        drainSome(streams, 20);
        if (interruption != 0) {
            endGroup(child);
            waitpid(child, &status, 0);
            result.outcome = RunResult::Interrupted;
            result.status = interruption;
            result.signal = signalName(interruption);
            break;
        }
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(child), &info,
                   WEXITED | WSTOPPED | WNOHANG | WNOWAIT) == 0 &&
            info.si_pid == child) {
            if (info.si_code == CLD_STOPPED) {
                // Stopped, it waits for someone to continue it: no one will.
                result.outcome = RunResult::Waited;
                result.status = info.si_status;
                result.signal = signalName(info.si_status);
            }
            // What it started goes with it.
            endGroup(child);
            waitpid(child, &status, 0);
            if (result.outcome == RunResult::Waited) {
                break;
            }
            if (WIFSIGNALED(status) && WTERMSIG(status) != SIGXCPU) {
                result.outcome = RunResult::Crashed;
                result.status = WTERMSIG(status);
                result.signal = signalName(result.status);
            } else if (WIFSIGNALED(status)) {
                result.outcome = RunResult::TimedOut;
            } else {
                result.outcome = RunResult::Exited;
                result.status = WEXITSTATUS(status);
            }
            break;
        }
        const double clock = now();
        if (clock - sampled < SAMPLE_SECONDS) {
            continue;
        }
        sampled = clock;
        const GroupState state = groupState(child);
        result.processor = std::max(result.processor, state.processor);
        samples++;
        runnable += state.runnable ? 1 : 0;
        if (state.runnable || result.processor - markProcessor >= IDLE_PROCESSOR) {
            markClock = clock;
            markProcessor = result.processor;
        }
        const bool known = state.processor >= 0;
        const bool computed = known ? result.processor >= seconds : clock - start >= seconds;
        const bool waited = known && clock - markClock >= IDLE_CLOCK;
        // A process that neither computes to its limit nor waits for long stops at three times
        // it: told by what it did most, run or sleep.
        if (computed || waited || clock - start >= 3 * seconds) {
            endGroup(child);
            waitpid(child, &status, 0);
            result.outcome = computed || !known || 2 * runnable > samples ? RunResult::TimedOut
                                                                          : RunResult::Waited;
            break;
        }
    }
    supervised = 0;
    result.clock = now() - start;
    // The rest of what it wrote: every process of its group is gone, but one that left the
    // group may still hold a pipe; it is not waited for.
    const double drained = now() + 1;
    while ((out.pipe >= 0 || err.pipe >= 0 || crash.pipe >= 0) && now() < drained) {
        drainSome(streams, 50);
    }
    closeDescriptor(crash.pipe);
    result.outputBytes = out.total;
    result.errorBytes = err.total;
    finish(out);
    finish(err);
    if (result.outcome == RunResult::Crashed && !crash.text.empty()) {
        result.where = crashPlace(arguments[0], crash.text);
    }
    return result;
}

// ---- In the drawing process: a crash tells where it was ------------------------------------

static int crashDescriptor = -1;
static unsigned long long executableBias = 0, executableLow = 0, executableHigh = 0;

#ifdef __linux__
static int findExecutable(dl_phdr_info *info, std::size_t, void *) {
    // The first object is the executable itself: its load address (PIE) and its extent.
    executableBias = info->dlpi_addr;
    executableLow = ~0ULL;
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const auto &header = info->dlpi_phdr[i];
        if (header.p_type == PT_LOAD) {
            const unsigned long long start = info->dlpi_addr + header.p_vaddr;
            executableLow = std::min(executableLow, start);
            executableHigh = std::max(executableHigh, start + header.p_memsz);
        }
    }
    return 1;
}
#endif

static char *hexOf(char *text, const char *label, unsigned long long value) {
    while (*label != '\0') {
        *text++ = *label++;
    }
    char digits[16];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value & 15];
        value >>= 4;
    } while (value != 0);
    while (n > 0) {
        *text++ = digits[--n];
    }
    return text;
}

// Only calls that are safe in a signal handler, backtrace's loading of the unwinder done
// beforehand; then the signal's own action, which ends the process with it.
static void onCrash(int number, siginfo_t *, void *context) {
    void *frames[64];
    const int count = backtrace(frames, 64);
    char text[64 * 24 + 128];
    char *end = hexOf(text, "executable ", executableBias);
    end = hexOf(end, " ", executableLow);
    end = hexOf(end, " ", executableHigh);
    *end++ = '\n';
    unsigned long long pc = 0;
#if defined(__linux__) && defined(__x86_64__)
    pc = static_cast<unsigned long long>(
        static_cast<ucontext_t *>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__linux__) && defined(__aarch64__)
    pc = static_cast<ucontext_t *>(context)->uc_mcontext.pc;
#else
    (void)context;
#endif
    if (pc != 0) {
        end = hexOf(end, "pc ", pc);
        *end++ = '\n';
    }
    for (int i = 1; i < count; i++) { // frame 0 is this handler
        end = hexOf(end, "frame ", reinterpret_cast<unsigned long long>(frames[i]));
        *end++ = '\n';
    }
    ssize_t written = write(crashDescriptor, text, static_cast<std::size_t>(end - text));
    (void)written;
    if (count > 1) {
        backtrace_symbols_fd(frames + 1, count - 1, crashDescriptor);
    }
    signal(number, SIG_DFL);
    raise(number); // delivered as the handler returns
}

// A crash signal's default action ends the process at once; before it, the backtrace goes to
// the checker on the descriptor it named. A sanitizer's own handler, installed first, is left
// in place: its report on standard error says more.
void endOnCrash() {
    const char *descriptor = std::getenv(CRASH_VARIABLE);
    if (descriptor == nullptr) {
        return;
    }
    crashDescriptor = std::atoi(descriptor);
    unsetenv(CRASH_VARIABLE);
    fcntl(crashDescriptor, F_SETFD, FD_CLOEXEC);
#ifdef __linux__
    dl_iterate_phdr(findExecutable, nullptr); // elsewhere no frame is placed in the executable
#endif
    void *frames[4];
    backtrace(frames, 4); // loads the unwinder now, not in the handler
    // A stack overflow leaves no stack for the handler: it runs on one of its own.
    static char stack[1 << 16];
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = sizeof stack;
    sigaltstack(&alternate, nullptr);
    for (int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        struct sigaction was {};
        sigaction(number, nullptr, &was);
        if (was.sa_handler != SIG_DFL || (was.sa_flags & SA_SIGINFO) != 0) {
            continue;
        }
        struct sigaction action {};
        action.sa_sigaction = onCrash;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(number, &action, nullptr);
    }
}

std::string selfPath(const char *argv0) {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    return n > 0 && static_cast<std::size_t>(n) < sizeof path
               ? std::string(path, static_cast<std::size_t>(n))
               : std::string(argv0);
}

bool lockFolder(const std::string &folder) {
    // Held by the open file: released when the process ends, however it ends; never inherited
    // by what the check starts.
    const int fd = open((folder + "/lock").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    return fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
}

#endif
