// endings WAY: a panel shown through the programs' console layer (console/console_windows.cpp,
// the library wirebox and twinball link), a key waited for, then an end of the program's by WAY:
//   exit       exit(0), as ESC ends wirebox
//   crash      a write through a null pointer: an access violation that nothing handles
//   abort      abort()
//   throw      an exception that nothing catches, which ends in std::terminate and abort()
//   terminate  the same, with a terminate handler of the program's own (put in place before the
//              console's, as a crash reporter's would be) that ends the process itself: _exit(9)
//   invalid    an invalid parameter to a C runtime function (strcpy_s into too small a buffer);
//              where the runtime goes on after it, the program exits with status 7
//   bare-invalid  the same without the handler that MinGW's start-up sets (which does nothing),
//              as a Visual C++ program starts, so that the runtime's own ending follows; and,
//              once the panel is shown, with this program's exception filter in place of the
//              console's, as Windows' runtime fails fast where no filter sees it (Wine's raises
//              an exception)
// For tests/windows/check.sh, which runs it in a console (where the layer takes the console
// and puts its hooks in place) and with its output in a file (where the layer takes nothing
// and hooks nothing), and compares the two ends. A crash that no filter handles ends the run at
// once with the exception's code, rather than in a debugger or a dialog: the console layer's
// filter, put in place after this one, hands the crash on to it.
#include "console.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

// wirebox's panel in its form: line breaks as "\n\r", the last line without one.
const char PANEL[] = "\n\r  the program's panel\n\r\n\r  kept: written once at the end";

LONG WINAPI endAtOnce(EXCEPTION_POINTERS * /*exception*/) {
    return EXCEPTION_EXECUTE_HANDLER;
}

[[noreturn]] void endsItself() {
    _exit(9);
}

} // namespace

int main(int argc, char **argv) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(endAtOnce);
    const std::string way = argc > 1 ? argv[1] : "";
    if (way == "terminate") {
        std::set_terminate(endsItself);
    } else if (way == "bare-invalid") {
        _set_invalid_parameter_handler(nullptr);
    }
    consoleShowPanel(PANEL, sizeof PANEL - 1);
    if (way == "bare-invalid") {
        SetUnhandledExceptionFilter(endAtOnce);
    }
    consoleWaitKey();
    if (way == "crash") {
        // Read from a volatile, so that the compiler cannot see the null pointer and drop the
        // write.
        volatile std::uintptr_t nowhere = 0;
        *reinterpret_cast<volatile int *>(nowhere) = 1;
    } else if (way == "abort") {
        std::abort();
    } else if (way == "throw" || way == "terminate") {
        throw std::runtime_error("nothing catches this");
    } else if (way == "invalid" || way == "bare-invalid") {
        char small[2];
        const char *volatile longer = "longer";
        strcpy_s(small, sizeof small, longer);
        return 7;
    }
    std::exit(0);
}
