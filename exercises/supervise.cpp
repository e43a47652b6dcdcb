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

// Of each stream the first megabyte is kept; of standard error, where a crash's last words
// are, its first and its last half megabyte. The rest is counted and dropped: a loop that
// prints fills no disk.
static const unsigned long long KEPT_BYTES = 1 << 20;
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
    outputDrain.headBytes = KEPT_BYTES - 64; // room for the line that tells what was left out
    errorDrain.headBytes = KEPT_BYTES / 2;
    errorDrain.tailBytes = KEPT_BYTES / 2 - 64;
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

static std::string readable(const std::string &name) {
#ifdef __GNUC__
    int status = 0;
    char *text = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    const std::string result = status == 0 && text != nullptr ? std::string(text) : name;
    std::free(text);
    return result;
#else
    return name;
#endif
}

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
            where = "in " + readable(function) + " (" + place + ")";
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
            std::string function = readable(symbol.info.Name);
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
