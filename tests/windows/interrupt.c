/* interrupt.exe FILE PROGRAM [ARGS...]
 * Starts PROGRAM with ARGS in a console of its own, waits until FILE exists and one second
 * more, then presses Ctrl+C in that console as a user would: the event goes to every process of
 * the console, this one ignoring it. Prints how long PROGRAM took to end after the key and
 * exits with PROGRAM's status; 3 if FILE never came (60 s), 4 if PROGRAM did not end within
 * 30 s of the key. tests/support/exercises-wine-check uses it: a check interrupted must end
 * with all it started. (Wine 8 refuses Ctrl+Break, GenerateConsoleCtrlEvent's error 6.)
 */
#include <windows.h>
#include <stdio.h>
#include <string.h>

static BOOL WINAPI ignore(DWORD event) {
    (void)event;
    return TRUE;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: interrupt.exe FILE PROGRAM [ARGS...]\n");
        return 2;
    }
    char line[8192] = "";
    for (int i = 2; i < argc; i++) {
        /* The checks' arguments hold blanks but no quotes. */
        strncat(line, i > 2 ? " \"" : "\"", sizeof line - strlen(line) - 1);
        strncat(line, argv[i], sizeof line - strlen(line) - 1);
        strncat(line, "\"", sizeof line - strlen(line) - 1);
    }
    /* A console of its own, shared with PROGRAM, the standard handles kept as they were:
     * under Wine, the console that cmd with no terminal hands down takes no key. */
    STARTUPINFOA startup = {0};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    FreeConsole();
    if (AllocConsole()) {
        SetStdHandle(STD_INPUT_HANDLE, startup.hStdInput);
        SetStdHandle(STD_OUTPUT_HANDLE, startup.hStdOutput);
        SetStdHandle(STD_ERROR_HANDLE, startup.hStdError);
    }
    /* A handler of its own, not SetConsoleCtrlHandler(NULL, TRUE): that would be inherited. */
    SetConsoleCtrlHandler(ignore, TRUE);
    PROCESS_INFORMATION process = {0};
    if (!CreateProcessA(NULL, line, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "interrupt.exe: could not start %s (%lu)\n", line, GetLastError());
        return 2;
    }
    int waited = 0;
    while (GetFileAttributesA(argv[1]) == INVALID_FILE_ATTRIBUTES) {
        if (waited++ > 600 || WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) {
            fprintf(stderr, "interrupt.exe: %s never came\n", argv[1]);
            TerminateProcess(process.hProcess, 1);
            return 3;
        }
    }
    Sleep(1000);
    const ULONGLONG pressed = GetTickCount64();
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
        fprintf(stderr, "interrupt.exe: GenerateConsoleCtrlEvent failed (%lu)\n", GetLastError());
    }
    if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
        printf("interrupt.exe: still running 30 s after the key\n");
        TerminateProcess(process.hProcess, 1);
        return 4;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    printf("interrupt.exe: ended %llu ms after the key, status %lu\n",
           (unsigned long long)(GetTickCount64() - pressed), code);
    return (int)code;
}
