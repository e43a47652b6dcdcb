#!/usr/bin/env python3
"""The console programs in a pseudo-terminal, as a user's terminal would run them: for the
hosted macOS job, where the programs' windows take no keys from a script but their terminal
does. Standard library only (the Mac's own python3 runs it); it runs on Linux too.

  tests/macos/console-check.py BIN_DIR

Each check starts a program with the slave side of a new pty as its standard input, output
and error and as its controlling terminal (80 x 25, the settings a new terminal has: line
editing and echo on), and judges what the program wrote and the terminal's settings:
  - twinball: the alternate screen, then the banner; the key wait reads one key at a time
    without echo; a key in the terminal ends the wait; then SIGTERM ends it by that signal,
    with the terminal's settings as before (stty -g the same) and the alternate screen left;
  - twinball, SIGINT during the key wait: the same way back;
  - wirebox: its first panel on the alternate screen; SIGTERM ends it, the settings as before,
    and the last panel written once more below the shell's lines.
Prints a PASS or FAIL line per check and exits 1 if one failed.
"""
import fcntl
import os
import select
import signal
import struct
import subprocess
import sys
import termios
import time

ENTER_SCREEN = b"\x1b[?1049h"
LEAVE_SCREEN = b"\x1b[?2026l\x1b[?7h\x1b[?25h\x1b[?1049l"
BANNER_END = b"(press any key)"
PANEL_START = b" Press (keeping the GLUT window activated):"

failures = 0


def report(ok, what, detail=""):
    global failures
    print(f"{'PASS' if ok else 'FAIL'}: {what}" + ("" if ok or not detail else f"\n    {detail}"))
    failures += 0 if ok else 1
    return ok


class Run:
    """One program on a pty of its own."""

    def __init__(self, program):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        self.before = termios.tcgetattr(slave)

        def controlling_terminal():
            # A new session (start_new_session) whose controlling terminal is the pty.
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen([program], stdin=slave, stdout=slave, stderr=slave,
                                        start_new_session=True, preexec_fn=controlling_terminal)
        os.close(slave)
        self.output = b""

    def read_for(self, seconds):
        deadline = time.monotonic() + seconds
        while (left := deadline - time.monotonic()) > 0:
            ready, _, _ = select.select([self.master], [], [], left)
            if not ready:
                break
            try:
                data = os.read(self.master, 65536)
            except OSError:  # the program has closed the terminal
                break
            if not data:
                break
            self.output += data

    def read_until(self, text, seconds):
        deadline = time.monotonic() + seconds
        while text not in self.output and time.monotonic() < deadline:
            self.read_for(min(0.1, deadline - time.monotonic()))
        return text in self.output

    def settings(self):
        return termios.tcgetattr(self.master)

    def end(self, seconds=10):
        try:
            status = self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            return None
        self.read_for(0.2)
        return status

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        os.close(self.master)


def same_settings(a, b):
    # iflag, oflag, cflag, lflag and the control characters; the speeds a pty reports vary.
    return a[0:4] == b[0:4] and a[6] == b[6]


def waiting_for_a_key(run):
    lflag = run.settings()[3]
    return not lflag & termios.ICANON and not lflag & termios.ECHO


def wait_until(condition, seconds):
    """Looks at condition until it holds or the seconds have passed on the clock."""
    deadline = time.monotonic() + seconds
    while not condition() and time.monotonic() < deadline:
        time.sleep(0.02)
    return condition()


def given_back(run, name, signal_number):
    status = run.end()
    report(status == -signal_number, f"{name}: ended by signal {signal_number}",
           f"status {status}")
    report(same_settings(run.settings(), run.before), f"{name}: the terminal's settings as before")
    left = run.output.rfind(LEAVE_SCREEN)
    report(left >= 0, f"{name}: the alternate screen left", repr(run.output[-200:]))
    return run.output[left + len(LEAVE_SCREEN):] if left >= 0 else b""


def twinball(bin_dir):
    run = Run(os.path.join(bin_dir, "twinball"))
    try:
        shown = run.read_until(BANNER_END, 20)
        report(shown and run.output.startswith(ENTER_SCREEN),
               "twinball: the alternate screen, then the banner", repr(run.output[:200]))
        report(wait_until(lambda: waiting_for_a_key(run), 5),
               "twinball: the key wait reads keys one at a time, no echo")
        os.write(run.master, b"k")
        run.read_for(3)
        report(run.process.poll() is None, "twinball: a key ends the wait; the program runs on")
        run.process.send_signal(signal.SIGTERM)
        after = given_back(run, "twinball, SIGTERM", signal.SIGTERM)
        report(after == b"", "twinball, SIGTERM: nothing left below the shell's lines", repr(after))
    finally:
        run.close()

    run = Run(os.path.join(bin_dir, "twinball"))
    try:
        run.read_until(BANNER_END, 20)
        wait_until(lambda: waiting_for_a_key(run), 5)
        run.process.send_signal(signal.SIGINT)
        given_back(run, "twinball, SIGINT at the banner", signal.SIGINT)
    finally:
        run.close()


def wirebox(bin_dir):
    run = Run(os.path.join(bin_dir, "wirebox"))
    try:
        shown = run.read_until(b"angle[Z]=", 20)
        report(shown and run.output.startswith(ENTER_SCREEN) and PANEL_START in run.output,
               "wirebox: its first panel on the alternate screen", repr(run.output[:200]))
        run.read_for(1)
        run.process.send_signal(signal.SIGTERM)
        after = given_back(run, "wirebox, SIGTERM", signal.SIGTERM)
        report(after.lstrip(b"\r\n").startswith(PANEL_START) and after.endswith(b"\r\n"),
               "wirebox, SIGTERM: the last panel below the shell's lines, then a line break",
               repr(after[:120]))
    finally:
        run.close()


def main():
    if len(sys.argv) != 2:
        print("usage: tests/macos/console-check.py BIN_DIR", file=sys.stderr)
        return 2
    twinball(sys.argv[1])
    wirebox(sys.argv[1])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
