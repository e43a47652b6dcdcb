// The terminal's modes while the program owns its screen, and every way back: what terminal.h
// declares. The sequences it writes are listed in posix_io.h; the screen itself is the screen
// side's, asked through its hook.
//
// The program takes the screen at its first console output, only while it is in the
// foreground: the alternate screen, autowrap off, keys one at a time without echo. It gives
// the screen back on every way out: exit (ESC, the window closed), SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGPIPE (the reader of a pipe that takes the program's output has ended), and the
// crashes SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, after which the signal ends the program
// as it would have without a handler: a signal sent is raised again, and a fault of the
// program's own is left to happen again, so that the kernel, a debugger or a sanitizer meets
// the fault itself, where it is. Ctrl-Z gives the screen back until fg.
// A program in the background (started with &, or continued with bg) neither changes the
// terminal's settings nor writes to it, so it is never stopped for terminal output.
//
// Every screen signal is handled on the program's thread, the one that draws: a GUI toolkit or
// a GL driver may start threads that block no signal, and the kernel may hand a signal sent to
// the process to any of them. A handler that finds itself on another thread sends the signal
// on to the program's thread and returns, or, where that thread has ended, handles it there.
// The crash handlers run where the crash is; on the program's thread they have a stack of their
// own, so that a stack overflow there still gives the terminal back. Once a way out has begun,
// on whichever thread, no thread draws again.
// Copyright The Small OpenGL lessons authors. MIT licence: see LICENSE.
#include "terminal.h"
#include "posix_io.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

namespace {

// How often a program in the background looks whether it has been brought to the foreground:
// a shell's fg sends no signal to a job that is running.
const long FOREGROUND_LOOK_US = 200000L;

// Handlers read and write these flags. The termios and winsize records are written only with
// the screen signals blocked or from a handler, which runs with them blocked.
volatile sig_atomic_t screenTaken = 0;
volatile sig_atomic_t onAlternateScreen = 0;
volatile sig_atomic_t settingsChanged = 0;
// The last way out has begun: nothing takes the screen or draws again. Atomic, as a crash on
// another thread sets it while the program's thread draws.
std::atomic<int> leaving{0};
volatile sig_atomic_t wantedColumns = 0;
volatile sig_atomic_t wantedRows = 0;
volatile sig_atomic_t sizeAsked = 0;
volatile sig_atomic_t watching = 0; // the foreground looks are running
ScreenHook screenHook = nullptr;
termios shellSettings;
winsize shellSize;

const int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
const int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// What each signal did before the program's handler: the same again on the way out.
struct sigaction previousActions[NSIG];
// The thread that shows the screens: the one that first took the screen.
pthread_t programThread;
// The crash handlers' stack. 64 KiB: over every system's minimum (32 KiB on macOS), and
// many times what the way out takes.
char crashStack[64 * 1024];

// Whether the program may change or write to the terminal of `fd` without being stopped: it is
// in that terminal's foreground, or the terminal is not its controlling one and has none.
bool foreground(int fd) {
    const pid_t group = tcgetpgrp(fd);
    return group == -1 || group == getpgrp();
}

// The program's screen is its to take: the foreground of every terminal it would act on.
bool inForeground() {
    return (!inputIsTerminal() || foreground(STDIN_FILENO)) &&
           (!outputIsTerminal() || foreground(STDOUT_FILENO));
}

// The signals whose handlers draw or leave the screen.
sigset_t screenSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signalNumber : ENDING_SIGNALS) {
        sigaddset(&set, signalNumber);
    }
    sigaddset(&set, SIGTSTP);
    sigaddset(&set, SIGCONT);
    sigaddset(&set, SIGWINCH);
    sigaddset(&set, SIGALRM);
    return set;
}

// The size is asked for once, on the program's screen; the size before it is kept, to be
// asked for again at the end.
void requestSize() {
    if (onAlternateScreen && wantedRows > 0 && !sizeAsked &&
        ioctl(STDOUT_FILENO, TIOCGWINSZ, &shellSize) == 0) {
        char request[32];
        writeAll(request, sequence(request, "8;", static_cast<unsigned>(wantedRows),
                                   static_cast<unsigned>(wantedColumns), 't'));
        sizeAsked = 1;
    }
}

// The shell's settings are read each time the program takes the screen: a shell gives its
// own line-editing settings back to the terminal before it brings a job to the foreground.
// Each flag is raised before what it stands for, so that a crash in between puts back too
// much rather than too little.
void enterScreen() {
    if (inputIsTerminal() && tcgetattr(STDIN_FILENO, &shellSettings) == 0) {
        termios screenSettings = shellSettings;
        screenSettings.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        // Output unprocessed: every line break of the programs' texts brings its own carriage
        // return, and a screen written whole reaches the terminal whole, not line by line.
        screenSettings.c_oflag &= static_cast<tcflag_t>(~OPOST);
        screenSettings.c_cc[VMIN] = 1;
        screenSettings.c_cc[VTIME] = 0;
        settingsChanged = 1;
        tcsetattr(STDIN_FILENO, TCSANOW, &screenSettings);
    }
    if (outputIsTerminal()) {
        onAlternateScreen = 1;
        writeAll(ENTER_SCREEN, sizeof ENTER_SCREEN - 1);
        requestSize();
    }
}

// The shell's screen and settings back. At the end, also the kept screen below the shell's
// last lines, and the size the terminal had where it honoured the program's request.
void leaveScreen(bool atTheEnd) {
    if (onAlternateScreen) {
        screenHook(DRAIN_ANSWERS);
        writeAll(LEAVE_SCREEN, sizeof LEAVE_SCREEN - 1);
        onAlternateScreen = 0;
        if (atTheEnd) {
            screenHook(WRITE_KEPT_SCREEN);
        }
        winsize now{};
        if (atTheEnd && sizeAsked && ioctl(STDOUT_FILENO, TIOCGWINSZ, &now) == 0 &&
            (now.ws_row != shellSize.ws_row || now.ws_col != shellSize.ws_col)) {
            char request[32];
            writeAll(request, sequence(request, "8;", shellSize.ws_row, shellSize.ws_col, 't'));
        }
    }
    if (settingsChanged) {
        // Drops keys typed into the console while it showed no echo: they were meant for no one.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &shellSettings);
        settingsChanged = 0;
    }
}

// Looks at the foreground every FOREGROUND_LOOK_US while `on`, through SIGALRM.
void watchForeground(bool on) {
    if (on != (watching != 0)) {
        itimerval timer{};
        timer.it_interval.tv_usec = on ? FOREGROUND_LOOK_US : 0;
        timer.it_value = timer.it_interval;
        setitimer(ITIMER_REAL, &timer, nullptr);
        watching = on ? 1 : 0;
    }
}

// The one last way out; a signal that comes during it finds it begun.
void leaveForGood() {
    if (leaving.exchange(1) == 0) {
        watchForeground(false);
        leaveScreen(true);
    }
}

// exit(): the screen signals stay blocked to the end, so none of them interrupts the way out
// or runs it again, and the exit status stays the program's.
void leaveAtExit() {
    blockScreenSignals();
    leaveForGood();
}

// The signal once more, as if no handler were there: what it did before, at once.
void raiseUnhandled(int signalNumber) {
    sigaction(signalNumber, &previousActions[signalNumber], nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signalNumber);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signalNumber);
}

// A screen signal handled on another thread goes on to the program's thread, where it is
// pending until that thread unblocks it. Where that thread has ended (pthread_kill fails), the
// signal is handled here: else it would be lost.
bool sentOnToProgramThread(int signalNumber) {
    return pthread_equal(pthread_self(), programThread) == 0 &&
           pthread_kill(programThread, signalNumber) == 0;
}

// The ending signals: the terminal as it was, on the program's thread, then the signal's own
// end (the shell's message).
void onEndingSignal(int signalNumber) {
    if (!sentOnToProgramThread(signalNumber)) {
        leaveForGood();
        raiseUnhandled(signalNumber);
    }
}

// The crash signals, where the crash is: the terminal as it was, then the signal's own end
// (the shell's message, and a core dump where they are enabled). A fault the kernel found
// (si_code above 0: a bad address, a division by zero, an illegal instruction) happens again
// when the handler returns, at the same instruction, now under the action there was before:
// the kernel, a debugger or a sanitizer sees the fault itself, with its address, and not a
// signal sent from this handler. A signal sent (kill, abort) is sent again.
void onCrashSignal(int signalNumber, siginfo_t *info, void * /*context*/) {
    leaveForGood();
    if (info != nullptr && info->si_code > 0) {
        sigaction(signalNumber, &previousActions[signalNumber], nullptr);
        return;
    }
    raiseUnhandled(signalNumber);
}

void installHandler(int signalNumber, void (*handler)(int));

// Onto the program's screen, drawn again as it was, if the program has come to the foreground.
void comeBack() {
    if (!onAlternateScreen && claimScreen()) {
        screenHook(REDRAW_SCREEN);
    }
}

// Ctrl-Z: the shell's screen and settings back, then stop. Continued, the screen again.
void onStopSignal(int signalNumber) {
    const int savedErrno = errno;
    if (!sentOnToProgramThread(signalNumber) && !leaving) {
        leaveScreen(false);
        raiseUnhandled(SIGTSTP);
        // Continued, or never stopped: a process group that no shell controls ignores the stop.
        // A second Ctrl-Z waits until the screen is taken again, if it is.
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGTSTP);
        pthread_sigmask(SIG_BLOCK, &stop, nullptr);
        installHandler(SIGTSTP, onStopSignal);
        comeBack();
    }
    errno = savedErrno;
}

// SIGCONT (fg) and the foreground looks (SIGALRM): back onto the program's screen, drawn
// again. A program continued in the background (bg) stays off the terminal until it is
// brought to the foreground.
void onLookAgainSignal(int signalNumber) {
    const int savedErrno = errno;
    if (!sentOnToProgramThread(signalNumber)) {
        comeBack();
    }
    errno = savedErrno;
}

// The terminal resized: the screen drawn again at once at its new size.
void onResizeSignal(int signalNumber) {
    const int savedErrno = errno;
    if (!sentOnToProgramThread(signalNumber) && onAlternateScreen && !leaving && inForeground()) {
        screenHook(REDRAW_SCREEN);
    }
    errno = savedErrno;
}

// `action` with the screen signals blocked while it runs.
void install(int signalNumber, struct sigaction action) {
    action.sa_mask = screenSignals();
    action.sa_flags |= SA_RESTART;
    sigaction(signalNumber, &action, nullptr);
}

void installHandler(int signalNumber, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    install(signalNumber, action);
}

// A signal the program was started with ignored (nohup, trap '' HUP) stays ignored.
void installUnlessIgnored(int signalNumber, void (*handler)(int)) {
    sigaction(signalNumber, nullptr, &previousActions[signalNumber]);
    if (previousActions[signalNumber].sa_handler != SIG_IGN) {
        installHandler(signalNumber, handler);
    }
}

// The crash handlers learn how their signal came, and run on their own stack.
void installCrashHandler(int signalNumber) {
    sigaction(signalNumber, nullptr, &previousActions[signalNumber]);
    if (previousActions[signalNumber].sa_handler != SIG_IGN) {
        struct sigaction action {};
        action.sa_sigaction = onCrashSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        install(signalNumber, action);
    }
}

} // namespace

void takeScreen(ScreenHook hook) {
    // Both asked here, outside any handler, so that they are known when a handler asks.
    const bool outputTerminal = outputIsTerminal();
    const bool inputTerminal = inputIsTerminal();
    if (screenTaken || (!outputTerminal && !inputTerminal)) {
        return;
    }
    screenTaken = 1;
    screenHook = hook;
    programThread = pthread_self();
    stack_t crashHandlersStack{};
    crashHandlersStack.ss_sp = crashStack;
    crashHandlersStack.ss_size = sizeof crashStack;
    sigaltstack(&crashHandlersStack, nullptr);
    for (int signalNumber : ENDING_SIGNALS) {
        installUnlessIgnored(signalNumber, onEndingSignal);
    }
    for (int signalNumber : CRASH_SIGNALS) {
        installCrashHandler(signalNumber);
    }
    installUnlessIgnored(SIGTSTP, onStopSignal);
    installUnlessIgnored(SIGCONT, onLookAgainSignal);
    installUnlessIgnored(SIGWINCH, onResizeSignal);
    installUnlessIgnored(SIGALRM, onLookAgainSignal);
    std::atexit(leaveAtExit);
    claimScreen();
}

sigset_t blockScreenSignals() {
    const sigset_t blocked = screenSignals();
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);
    return previous;
}

bool claimScreen() {
    if (screenTaken && !leaving && !onAlternateScreen && !settingsChanged) {
        if (inForeground()) {
            enterScreen();
        }
        watchForeground(!onAlternateScreen && !settingsChanged);
    }
    return onAlternateScreen != 0 && !leaving;
}

void askForSize(int columns, int rows) {
    wantedColumns = columns;
    wantedRows = rows;
    requestSize();
}
