#!/usr/bin/python3
"""Replays, one write at a time, what a console program under Wine made its terminal show, and
judges every state the terminal passed through, not only the ones a capture now and then would
catch. The writes come from `strace -f -y -ttt -xx -e trace=write,writev` of the Wine
processes; each one that reached a terminal (/dev/pts/N) is fed to a terminal emulator (pyte)
of the terminal's size, and the screen is read after it. A record of tests/windows/ptyhost.c (what a
pseudoconsole sent its terminal) is replayed the same way, read by read.

  replay.py twinball TRACE COLUMNS ROWS EARLIER
      From the first picture of the ball mirror to its last, every state shows the ball picture
      whole and alone, the cursor hidden, 25 to 31 pictures a second by the median time
      between two; the last state shows the EARLIER lines alone, as before the program.
  replay.py end TRACE COLUMNS ROWS EXPECTED
      The last state shows the lines of EXPECTED alone, with the cursor.
  replay.py wirebox TRACE COLUMNS ROWS EARLIER PANEL...
      Once the first PANEL is on the screen, every state is one of the PANELs, in their order,
      each of them shown, until the console is given back; the last state shows the EARLIER
      lines, then the last PANEL (files of text as the programs write it, "\\n\\r" line breaks).

Prints what it found, with the state that failed, and exits 1 on a failure.
Needs Debian's python3-pyte (run with /usr/bin/python3).
"""
import copy
import re
import sys
from pathlib import Path

import pyte

sys.path.insert(0, str(Path(__file__).resolve().parent))
import probe  # noqa: E402

WRITE = re.compile(r'^\d+ +(\d+\.\d+) (write|writev)\(\d+<((?:\\x[0-9a-f]{2})*)>, (.*)')
STRING = re.compile(r'"((?:\\x[0-9a-f]{2})*)"')


def unhex(text):
    return bytes.fromhex(text.replace("\\x", ""))


def terminal_writes(trace):
    """(time, bytes) of every write to a terminal, in the order the trace gives them: a write's
    one string, or all the strings of a writev."""
    writes = []
    for line in Path(trace).read_text(errors="replace").splitlines():
        match = WRITE.match(line)
        if match and unhex(match.group(3)).startswith(b"/dev/pts/"):
            strings = STRING.findall(match.group(4))
            data = b"".join(unhex(text) for text in (strings[:1] if match.group(2) == "write"
                                                     else strings))
            writes.append((float(match.group(1)), data))
    return writes


def pseudoconsole_reads(record):
    """(time, bytes) of every read of a pseudoconsole's output, as tests/windows/ptyhost.c records
    them."""
    lines = Path(record).read_text().splitlines()[1:]
    return [(float(time), bytes.fromhex(data)) for time, data in
            (line.split(" ", 1) for line in lines if " " in line)]


class Terminal(pyte.Screen):
    """pyte's screen with an alternate screen (CSI ? 1049 h / l), which pyte does not have: the
    main screen and its cursor kept aside, an empty screen, and at the end the main one back."""

    kept = None

    def set_mode(self, *modes, **kwargs):
        if kwargs.get("private") and 1049 in modes:
            self.kept = (copy.deepcopy(self.buffer), self.cursor.x, self.cursor.y)
            self.erase_in_display(2)
            modes = tuple(mode for mode in modes if mode != 1049)
        super().set_mode(*modes, **kwargs)

    def reset_mode(self, *modes, **kwargs):
        if kwargs.get("private") and 1049 in modes:
            if self.kept is not None:
                self.buffer, x, y = self.kept
                self.kept = None
                self.dirty.update(range(self.lines))
                self.cursor_position(y + 1, x + 1)
            modes = tuple(mode for mode in modes if mode != 1049)
        super().reset_mode(*modes, **kwargs)


def states(trace, columns, rows):
    """(time, lines, cursor hidden) after each write: the lines with trailing blanks and blank
    lines at the end cut. TRACE is an strace of the Wine processes or, where its first line
    says so, a record of tests/windows/ptyhost.c."""
    screen = Terminal(columns, rows)
    stream = pyte.ByteStream(screen)
    result = []
    first = Path(trace).read_text(errors="replace").split("\n", 1)[0]
    writes = pseudoconsole_reads(trace) if first.startswith("ptyhost ") else terminal_writes(trace)
    for time, data in writes:
        stream.feed(data)
        lines = [line.rstrip() for line in screen.display]
        while lines and not lines[-1]:
            lines.pop()
        result.append((time, lines, screen.cursor.hidden))
    return result


def shown(lines):
    return "\n".join(f"    |{line}" for line in lines) or "    (empty)"


def fail(message, lines=None):
    print(message)
    if lines is not None:
        print(shown(lines))
    sys.exit(1)


def judge_twinball(all_states, earlier):
    balls = [i for i, (_, lines, _) in enumerate(all_states)
             if probe.mirror_problem(lines, "ball") is None]
    if not balls:
        fail(f"no state of {len(all_states)} shows the ball picture; the last one:",
             all_states[-1][1] if all_states else [])
    first, last = balls[0], balls[-1]
    for i in range(first, last + 1):
        time, lines, hidden = all_states[i]
        problem = probe.mirror_problem(lines, "ball")
        if problem is not None:
            fail(f"state {i} of {len(all_states)}, {time - all_states[first][0]:.3f} s into the "
                 f"mirror, is no whole picture: {problem.splitlines()[0]}", lines)
        if not hidden:
            fail(f"state {i}, {time - all_states[first][0]:.3f} s into the mirror: the cursor "
                 "shows", lines)
    # The pacing is judged by the median time between pictures: a machine busy elsewhere delays
    # a frame now and then, and the program drops it rather than catch up, which lowers the
    # mean but leaves the median at the program's interval.
    times = [all_states[i][0] for i in range(first, last + 1)]
    intervals = sorted(b - a for a, b in zip(times, times[1:]))
    if not intervals:
        fail("the mirror showed a single picture")
    median = intervals[len(intervals) // 2]
    rate = 1 / median if median > 0 else float("inf")
    seconds = times[-1] - times[0]
    if not 25 <= rate <= 31:
        fail(f"{len(times)} pictures in {seconds:.2f} s, {median * 1000:.1f} ms apart (the "
             f"median): {rate:.1f} a second, expected 25 to 31")
    if all_states[-1][1] != earlier:
        fail("at the end, expected the earlier lines alone, as before the program; saw:",
             all_states[-1][1])
    if all_states[-1][2]:
        fail("at the end the cursor is hidden")
    print(f"{len(times)} pictures in {seconds:.2f} s, {median * 1000:.1f} ms apart (the median: "
          f"{rate:.1f} a second), every state "
          "between them whole, the cursor hidden; then the earlier lines alone")


def judge_wirebox(all_states, earlier, panels):
    at = next((i for i, (_, lines, _) in enumerate(all_states) if lines == panels[0]), None)
    if at is None:
        fail("the first panel never shows; the last state:",
             all_states[-1][1] if all_states else [])
    expected = 0
    given_back = None
    for i in range(at, len(all_states)):
        time, lines, _ = all_states[i]
        if lines[:len(earlier)] == earlier:
            given_back = i
            break
        # The same panel again, or the next one: a panel that never shows is a fault too.
        later = [k for k in (expected, expected + 1) if k < len(panels) and panels[k] == lines]
        if not later:
            fail(f"state {i} of {len(all_states)}, {time - all_states[at][0]:.3f} s after the "
                 f"first panel, is neither panel {expected + 1} nor panel {expected + 2}:", lines)
        expected = later[-1]
    if expected != len(panels) - 1:
        fail(f"the panels stop at panel {expected + 1} of {len(panels)}:", panels[expected])
    if given_back is None:
        fail("the console is never given back: the earlier lines do not show again")
    end = all_states[-1][1]
    if end != earlier + panels[-1]:
        fail("at the end, expected the earlier lines, then the last panel; saw:", end)
    if all_states[-1][2]:
        fail("at the end the cursor is hidden")
    print(f"{len(all_states) - at} states from the first panel on: every one a whole panel, the "
          f"{len(panels)} panels in their order; then the earlier lines and the last panel")


def text_lines(path):
    """A text as the programs write it ("\\n\\r" line breaks), as lines of the screen."""
    lines = Path(path).read_bytes().decode("utf-8").replace("\r", "").split("\n")
    lines = [line.rstrip() for line in lines]
    while lines and not lines[-1]:
        lines.pop()
    return lines


def main(argv):
    if len(argv) == 6 and argv[1] == "twinball":
        judge_twinball(states(argv[2], int(argv[3]), int(argv[4])), text_lines(argv[5]))
    elif len(argv) == 6 and argv[1] == "end":
        all_states = states(argv[2], int(argv[3]), int(argv[4]))
        end = all_states[-1] if all_states else (0, [], False)
        if end[1] != text_lines(argv[5]) or end[2]:
            fail(f"at the end, expected these lines alone, with the cursor:\n"
                 f"{shown(text_lines(argv[5]))}\nsaw{' (the cursor hidden)' if end[2] else ''}:",
                 end[1])
        print(f"{len(all_states)} states; the last shows the expected lines alone")
    elif len(argv) >= 7 and argv[1] == "wirebox":
        all_states = states(argv[2], int(argv[3]), int(argv[4]))
        judge_wirebox(all_states, text_lines(argv[5]), [text_lines(p) for p in argv[6:]])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
