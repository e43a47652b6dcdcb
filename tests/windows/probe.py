#!/usr/bin/env python3
"""Probes for the Wine checks (tests/windows/check.sh): the subsystem a Windows executable was
linked for, the pixels of a window picture grabbed with `xwd`, console screens and
redirected output.

  probe.py subsystem EXE          prints console or gui
  probe.py wirebox XWD SQUARES    the cube seen as SQUARES outlines across the middle row
  probe.py twinball XWD           the red and white ball on black
  probe.py checkerball XWD        the cyan grid and the red and white ball
  probe.py typeplate XWD          the text picture: black on white, the red marker at the centre
  probe.py screen TEXT EXPECTED   a console screen (tmux capture-pane, or consoleread's output
                                  after its first line) shows exactly the lines of EXPECTED
  probe.py mirror TEXT PICTURE    the screen shows twinball's ball, dot or nothing (blank)
  probe.py output FILE EXPECTED   redirected output: EXPECTED's bytes with each line feed
                                  written as CR LF, as the C runtime's text mode writes it
  probe.py frames FILE BANNER     redirected twinball output: BANNER so written, then frames
                                  with the five block bytes as they are, and no control bytes
  probe.py state BEFORE AFTER [PANEL]
                                  the console's state that consolestate recorded around a run
                                  is the same after it as before; with PANEL, but for the
                                  panel written once below the earlier lines, the cursor on
                                  the line after it

Each probe prints what it expected and what it saw when it fails, and exits 1.
Picture positions count from the window's lower-left pixel, as OpenGL does.
"""
import difflib
import struct
import sys

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
RED = (255, 0, 0)
CYAN = (0, 255, 255)


def subsystem(path):
    with open(path, "rb") as exe:
        data = exe.read(4096)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        sys.exit(f"{path}: not a PE executable")
    # The optional header follows the 4-byte signature and the 20-byte file header; its
    # Subsystem field is at offset 68 in both the PE32 and the PE32+ layout.
    value = struct.unpack_from("<H", data, pe + 24 + 68)[0]
    return {2: "gui", 3: "console"}.get(value, f"subsystem {value}")


class Picture:
    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        fields = struct.unpack_from(">25I", data, 0)
        header_size, depth, self.width, self.height = fields[0], fields[3], fields[4], fields[5]
        byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
        masks, colours = fields[14:17], fields[19]
        if bits_per_pixel != 32 or depth != 24:
            sys.exit(f"{path}: a {depth}-bit picture in {bits_per_pixel}-bit pixels, not 24 in 32")
        start = header_size + colours * 12
        order = "<" if byte_order == 0 else ">"
        self.rows = []
        for y in range(self.height):
            row = struct.unpack_from(f"{order}{self.width}I", data, start + y * bytes_per_line)
            self.rows.append([tuple((p & m) >> shift(m) for m in masks) for p in row])
        self.rows.reverse()

    def at(self, x, y):
        return self.rows[y][x]


def shift(mask):
    return (mask & -mask).bit_length() - 1


def near(seen, expected, tolerance=8):
    return all(abs(s - e) <= tolerance for s, e in zip(seen, expected))


def count(picture, colour, tolerance=8):
    return sum(near(p, colour, tolerance) for row in picture.rows for p in row)


def runs_in_row(picture, y, colour, tolerance):
    runs, inside = 0, False
    for x in range(picture.width):
        hit = near(picture.at(x, y), colour, tolerance)
        runs += hit and not inside
        inside = hit
    return runs


def box(picture, colour, left=0, bottom=0, right=None, top=None):
    """The (left, bottom, right, top) of the pixels of one colour in a rectangle, or None."""
    right = picture.width - 1 if right is None else right
    top = picture.height - 1 if top is None else top
    xs, ys = [], []
    for y in range(bottom, top + 1):
        for x in range(left, right + 1):
            if near(picture.at(x, y), colour):
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


class Probes:
    def __init__(self):
        self.failures = []

    def expect(self, ok, what, seen):
        if not ok:
            self.failures.append(f"expected {what}, saw {seen}")

    def finish(self, name):
        for failure in self.failures:
            print(f"{name}: {failure}")
        sys.exit(1 if self.failures else 0)


def probe_wirebox(picture, squares):
    p = Probes()
    p.expect((picture.width, picture.height) == (300, 300), "a 300 x 300 window",
             f"{picture.width} x {picture.height}")
    edges = runs_in_row(picture, picture.height // 2, WHITE, 60)
    p.expect(edges == 2 * squares, f"{2 * squares} white edges across the middle row "
             f"({squares} square outline(s))", edges)
    p.finish("wirebox")


def probe_twinball(picture):
    p = Probes()
    red, white, black = count(picture, RED), count(picture, WHITE), count(picture, BLACK)
    p.expect(red > 500, "more than 500 red pixels of the ball", red)
    p.expect(white > 500, "more than 500 white pixels of the ball", white)
    p.expect(black > picture.width * picture.height // 2, "a black background", f"{black} black")
    p.finish("twinball")


def probe_checkerball(picture):
    p = Probes()
    p.expect((picture.width, picture.height) == (300, 300), "GLUT's default 300 x 300 window",
             f"{picture.width} x {picture.height}")
    cyan, red, white = count(picture, CYAN), count(picture, RED), count(picture, WHITE)
    p.expect(cyan > 3000, "more than 3000 cyan pixels of the grid", cyan)
    p.expect(red > 1000, "more than 1000 red pixels of the ball", red)
    p.expect(white > 1000, "more than 1000 white pixels of the ball", white)
    p.finish("checkerball")


def probe_typeplate(picture):
    p = Probes()
    size = (picture.width, picture.height)
    if size != (600, 300):
        p.expect(False, "a 600 x 300 window", f"{size[0]} x {size[1]}")
        p.finish("typeplate")
    white, black, red = count(picture, WHITE), count(picture, BLACK), count(picture, RED)
    p.expect(white + black + red == 600 * 300, "only white, black and red pixels",
             f"{white} white, {black} black, {red} red of {600 * 300}")
    p.expect(white > 600 * 300 * 9 // 10, "a white background", f"{white} white pixels")
    # The first line starts at the left edge on the baseline y = 270; glyph offsets put its
    # first ink a pixel or two right of the start point.
    first = box(picture, BLACK, 0, 262, 8, 298)
    p.expect(first is not None and 0 <= first[0] <= 2, "black ink of line 1 from x = 0 to 2",
             first and f"x = {first[0]}")
    p.expect(first is not None and abs(first[1] - 270) <= 1, "line 1 standing on y = 270",
             first and f"y = {first[1]}")
    # The red marker starts at the centre (300, 150) and ends within its 252-pixel advance.
    marker = box(picture, RED)
    p.expect(marker is not None, "a red marker", "no red")
    if marker is not None:
        left, bottom, right, top = marker
        p.expect(300 <= left <= 302, "the marker starting at x = 300", f"x = {left}")
        p.expect(right < 552, "the marker ending before x = 552", f"x = {right}")
        p.expect(150 - 4 <= bottom and top <= 150 + 12, "the marker on the line y = 150",
                 f"y from {bottom} to {top}")
        glyph = box(picture, RED, 300, 140, 308, 170)
        p.expect(glyph is not None and abs(glyph[1] - 150) <= 1,
                 "the marker's first glyph standing on y = 150", glyph and f"y = {glyph[1]}")
    p.finish("typeplate")


# twinball's two console pictures, code page 437 block bytes as the console shows them.
BALL = ["  ▄█░░██▄", " ▓  ██  ▓▓", "░ ██  ██  █", "▓█  ██  ██░", "░ ██  ██  █", " ▓  ██  ▓▓",
        "  ▀█░░██▀"]
DOT = ["     █"]
BLOCKS = "░▓█▄▀"


def screen_lines(path):
    """A screen's lines with trailing blanks and blank lines cut, consoleread's header left out."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    if lines and lines[0].startswith("buffer "):
        lines = lines[1:]
    lines = [line.rstrip() for line in lines]
    while lines and not lines[-1]:
        lines.pop()
    return lines


def probe_screen(path, expected_path):
    seen = screen_lines(path)
    with open(expected_path, encoding="utf-8") as f:
        expected = [line.rstrip() for line in f.read().split("\n")]
    while expected and not expected[-1]:
        expected.pop()
    if seen != expected:
        print("the screen differs (- expected, + seen):")
        for line in difflib.unified_diff(expected, seen, lineterm="", n=1):
            print("  " + line)
        sys.exit(1)


def mirror_problem(seen, picture):
    """None if the screen's lines show twinball's picture (ball, dot or blank) alone, within
    the frame's 24 rows of 48 columns; else what is wrong."""
    shown = "\n".join(seen)
    if picture == "blank":
        return f"expected an empty console, saw:\n{shown}" if seen else None
    rows = BALL if picture == "ball" else DOT
    inked = [i for i, line in enumerate(seen) if line.strip()]
    if not inked:
        return f"expected the {picture} picture, saw an empty console"
    # The picture's left edge: the leftmost ink of any of its rows, as placed in the frame.
    top = inked[0]
    offset = min(len(line) - len(line.lstrip()) for line in seen if line.strip())
    offset -= min(len(row) - len(row.lstrip()) for row in rows)
    expected = [""] * top + [" " * offset + row for row in rows]
    if seen != expected or top + len(rows) > 24 or offset + len(rows[0]) > 48:
        return f"expected the {picture} picture alone within 24 rows of 48 columns, saw:\n{shown}"
    return None


def probe_mirror(path, picture):
    problem = mirror_problem(screen_lines(path), picture)
    if problem is not None:
        sys.exit(problem)


def probe_output(path, expected_path):
    with open(path, "rb") as f:
        seen = f.read()
    with open(expected_path, "rb") as f:
        expected = f.read().replace(b"\n", b"\r\n")
    if seen != expected:
        at = next((i for i, (a, b) in enumerate(zip(seen, expected)) if a != b),
                  min(len(seen), len(expected)))
        sys.exit(f"output differs from byte {at} on: expected {expected[at:at + 60]!r}, "
                 f"saw {seen[at:at + 60]!r} ({len(seen)} bytes, {len(expected)} expected)")


def probe_frames(path, banner_path):
    with open(path, "rb") as f:
        seen = f.read()
    with open(banner_path, "rb") as f:
        banner = f.read().replace(b"\n", b"\r\n")
    if not seen.startswith(banner):
        sys.exit(f"expected the banner {banner!r} first, saw {seen[:len(banner) + 20]!r}")
    missing = [b for b in (176, 178, 219, 220, 223) if bytes([b]) not in seen]
    if missing:
        sys.exit(f"expected the bytes 176, 178, 219, 220 and 223 in the frames, none of {missing}"
                 f" in {len(seen)} bytes")
    if b"\x1b" in seen:
        sys.exit(f"expected no control sequence, saw ESC at byte {seen.index(27)}")


def read_state(path):
    """consolestate's record: its state lines (buffer, window, cursor, modes, code pages, in
    that order) and the buffer's rows."""
    lines = open(path, encoding="utf-8").read().split("\n")
    if lines and lines[0].startswith("status "):
        lines = lines[1:]
    if lines and not lines[-1]:
        lines.pop()
    return lines[:6], lines[6:]


def probe_state(before_path, after_path, panel_path=None):
    before_state, before_rows = read_state(before_path)
    after_state, after_rows = read_state(after_path)
    expected_state, expected_rows = list(before_state), list(before_rows)
    if panel_path is not None:
        with open(panel_path, encoding="utf-8", newline="") as f:
            panel = [line.rstrip() for line in f.read().replace("\r", "").split("\n")]
        # The panel begins where the cursor stood, at the start of the row after the earlier
        # lines; its closing line break leaves the cursor at the start of the next row.
        cursor_row = int(before_state[2].split()[2])
        expected_rows = before_rows[:cursor_row] + panel + [""]
        expected_state[2] = f"cursor 0 {len(expected_rows) - 1}"
    problems = [f"  expected {e!r}, saw {a!r}" for e, a in zip(expected_state, after_state)
                if e != a]
    if len(after_state) != len(expected_state):
        problems.append(f"  expected {len(expected_state)} lines of state, saw {len(after_state)}")
    if after_rows != expected_rows:
        problems.append("  the buffer's rows differ (- expected, + seen):")
        problems += ["    " + line for line in
                     difflib.unified_diff(expected_rows, after_rows, lineterm="", n=1)][2:]
    if problems:
        print("the console after the program:")
        print("\n".join(problems))
        sys.exit(1)


def main(argv):
    if len(argv) >= 3 and argv[1] == "subsystem":
        print(subsystem(argv[2]))
    elif len(argv) == 4 and argv[1] == "wirebox":
        probe_wirebox(Picture(argv[2]), int(argv[3]))
    elif len(argv) == 3 and argv[1] in ("twinball", "checkerball", "typeplate"):
        globals()["probe_" + argv[1]](Picture(argv[2]))
    elif len(argv) == 4 and argv[1] == "screen":
        probe_screen(argv[2], argv[3])
    elif len(argv) == 4 and argv[1] == "mirror" and argv[3] in ("ball", "dot", "blank"):
        probe_mirror(argv[2], argv[3])
    elif len(argv) == 4 and argv[1] == "output":
        probe_output(argv[2], argv[3])
    elif len(argv) == 4 and argv[1] == "frames":
        probe_frames(argv[2], argv[3])
    elif len(argv) in (4, 5) and argv[1] == "state":
        probe_state(*argv[2:])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
