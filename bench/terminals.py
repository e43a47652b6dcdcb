#!/usr/bin/env python3
"""twinball's console mirror in real terminal emulators, as a user sees it.

Run by bench/terminals.sh, on a private Xvfb. For each terminal: a shell in an 80 x 25 window
starts twinball (counting its buffer swaps with the benchmark's preloaded counter); the table
says whether the terminal honoured the resize to 49 x 25, how 20 screenshots taken while the
mirror runs look (the whole 7 x 11-cell picture, blank, or a part of it), the frame rate with
the mirror on divided by the rate with it off, the terminal's CPU share while the mirror runs,
whether lines were added to the scrollback, and whether the shell's screen and size came back.
"""
import atexit
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

BIN = sys.argv[1]
SWAPCOUNT = sys.argv[2]
ONLY = sys.argv[3:]
TITLE = "terminal under measurement"
SHELL = ["env", "PS1=$ ", "LC_ALL=C.UTF-8", "bash", "--norc", "--noprofile", "-i"]
FONT = "DejaVu Sans Mono"
TICKS = os.sysconf("SC_CLK_TCK")
random.seed(2026)

TERMINALS = {
    "xterm": ["xterm", "-T", TITLE, "-geometry", "80x25", "-fa", FONT, "-fs", "10", "-bg", "black",
              "-fg", "white", "+sb", "-e"] + SHELL,
    "urxvt": ["urxvt", "-title", TITLE, "-geometry", "80x25", "-fn", "xft:%s:size=10" % FONT,
              "-bg", "black", "-fg", "white", "+sb", "-e"] + SHELL,
    "st": ["st", "-t", TITLE, "-g", "80x25", "-f", "%s:size=10" % FONT, "-e"] + SHELL,
    "kitty": ["kitty", "--title", TITLE, "-o", "linux_display_server=x11",
              "-o", "initial_window_width=80c", "-o", "initial_window_height=25c",
              "-o", "remember_window_size=no", "-o", "font_family=" + FONT, "-o", "font_size=10",
              "-o", "background=#000000", "-o", "foreground=#ffffff",
              "-o", "cursor_blink_interval=0"] + SHELL,
    "alacritty": ["alacritty", "-t", TITLE, "-o", "window.dimensions.columns=80",
                  "-o", "window.dimensions.lines=25", "-o", "font.size=10",
                  "-o", "font.normal.family=" + FONT,
                  "-o", "colors.primary.background='#000000'",
                  "-o", "colors.primary.foreground='#ffffff'", "-e"] + SHELL,
    "xfce4-terminal": ["xfce4-terminal", "--disable-server", "-T", TITLE, "--geometry", "80x25",
                       "--font", FONT + " 10", "--color-bg=#000000", "--color-text=#ffffff",
                       "--hide-menubar", "--hide-toolbar", "--hide-scrollbar", "-x"] + SHELL,
}
# The keys that scroll the view back into the scrollback and forward again.
SCROLL_KEYS = {"kitty": ("ctrl+shift+Prior", "ctrl+shift+Next")}
# tmux inside xterm: the screenshots are xterm's, the history and the CPU share tmux's.
# Its folder is removed at the end, after Ctrl-C and SIGTERM too (which then end the script
# as an exception does, through the finally blocks and atexit).
WORK = tempfile.mkdtemp(prefix="terminals-")
atexit.register(shutil.rmtree, WORK, ignore_errors=True)
signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(128 + number))
TMUX_SOCKET = os.path.join(WORK, "tmux.sock")
TERMINALS["tmux"] = TERMINALS["xterm"][:TERMINALS["xterm"].index("-e") + 1] + [
    "tmux", "-u", "-S", TMUX_SOCKET, "-f", "/dev/null", "new-session"] + SHELL


def run(*argv, check=False):
    done = subprocess.run(list(argv), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=True, check=check)
    return done.stdout


def find_window(title, timeout=15):
    end = time.time() + timeout
    while time.time() < end:
        found = run("xdotool", "search", "--name", "^%s$" % title.replace("(", r"\(")
                    .replace(")", r"\)").replace("[", r"\[").replace("]", r"\]")).split()
        if found:
            return found[0]
        time.sleep(0.1)
    return None


def screenshot(window):
    """The window's picture: (width, height, rows of RGB bytes from the top)."""
    xwd = subprocess.run(["xwd", "-silent", "-id", window], stdout=subprocess.PIPE).stdout
    ppm = subprocess.run(["convert", "xwd:-", "+comment", "ppm:-"], input=xwd,
                         stdout=subprocess.PIPE).stdout
    # The header: P6, width, height, maximum, each after white space or a comment line.
    fields, at = [], 0
    while len(fields) < 4:
        while ppm[at:at + 1].isspace():
            at += 1
        if ppm[at:at + 1] == b"#":
            at = ppm.index(b"\n", at) + 1
            continue
        end = at
        while not ppm[end:end + 1].isspace():
            end += 1
        fields.append(ppm[at:end])
        at = end
    return int(fields[1]), int(fields[2]), ppm[at + 1:]


def ink_box(shot, top=0, bottom=None, right=None):
    """Bounding box (left, top, right, bottom) of the bright pixels in rows top..bottom and
    columns up to right."""
    width, height, pixels = shot
    bottom = height - 1 if bottom is None else min(bottom, height - 1)
    right = width - 1 if right is None else min(right, width - 1)
    box = None
    for y in range(max(top, 0), bottom + 1):
        row = pixels[y * width * 3:(y + 1) * width * 3]
        bright = [x for x in range(right + 1) if max(row[3 * x:3 * x + 3]) > 128]
        if bright:
            l, r = bright[0], bright[-1]
            box = (l, y, r, y) if box is None else (min(box[0], l), box[1], max(box[2], r), y)
    return box


def rows_of(shot, top, bottom):
    width, _, pixels = shot
    return pixels[top * width * 3:(bottom + 1) * width * 3]


def same_text(a, b):
    """The same text: glyphs drawn over their neighbours' edges, in another order when a line is
    drawn whole than when it was typed, leave some pixels apart; other text or none leaves
    thousands (a line of text inks about a fifth of its pixels)."""
    apart = sum(1 for i in range(0, len(a), 3) if abs(a[i] - b[i]) > 64)
    if os.environ.get("TERMINALS_DEBUG"):
        print("apart", apart, len(a) // 3, file=sys.stderr)
    return len(a) == len(b) and apart < len(a) // 3 // 100


def type_text(window, text):
    run("xdotool", "windowfocus", "--sync", window)
    run("xdotool", "type", "--delay", "8", text)
    run("xdotool", "key", "Return")


def key(window, name):
    run("xdotool", "windowfocus", "--sync", window)
    run("xdotool", "key", name)


def cpu_ticks(pids):
    total = 0
    for pid in pids:
        try:
            with open("/proc/%s/stat" % pid) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return total


def frames(counter):
    with open(counter, "rb") as file:
        return int.from_bytes(file.read(8), "little")


def newest(pattern):
    out = run("pgrep", "-n", "-f", pattern).split()
    return out[0] if out else None


def measure(name):
    result = {"terminal": name}
    process = subprocess.Popen(TERMINALS[name], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        window = find_window(TITLE)
        if window is None:
            result["note"] = "no window"
            return result
        run("xdotool", "windowmove", window, "0", "0")
        time.sleep(1.5)
        shell = newest("bash --norc --noprofile -i")
        tty = "/proc/%s/fd/0" % shell
        terminal_pids = [str(process.pid)]
        if name == "tmux":
            terminal_pids = [newest("tmux -u -S " + TMUX_SOCKET)]

        # The cell size, from 7 lines of 11 full blocks at the top-left corner.
        type_text(window, "clear; printf '\\e[?25l'; for i in 1 2 3 4 5 6 7; do printf "
                          "'\\u2588%.0s' 1 2 3 4 5 6 7 8 9 10 11; echo; done; sleep 3")
        time.sleep(1.5)
        shot = screenshot(window)
        box = ink_box(shot, 0, shot[1] // 2)  # the top half: tmux has its status line below
        cell_w = (box[2] - box[0] + 1) / 11.0
        cell_h = (box[3] - box[1] + 1) / 7.0
        origin_x, origin_y = box[0], box[1]
        time.sleep(2)
        type_text(window, "printf '\\e[?25h'; clear; echo shell-before-1; echo shell-before-2")
        time.sleep(1)
        line_rows = (origin_y, origin_y + int(2 * cell_h) - 1)
        before = rows_of(screenshot(window), *line_rows)
        size_before = run("stty", "-F", tty, "size").strip()
        settings_before = run("stty", "-F", tty, "-g").strip()
        history_before = run("tmux", "-S", TMUX_SOCKET, "display", "-p",
                             "#{history_size}").strip() if name == "tmux" else None
        scrolled_before = None
        if name not in ("st", "tmux"):  # st keeps no scrollback; tmux's history is counted
            back, forward = SCROLL_KEYS.get(name, ("shift+Prior", "shift+Next"))
            key(window, back)
            time.sleep(0.5)
            scrolled_before = rows_of(screenshot(window), *line_rows)
            key(window, forward)

        counter = tempfile.NamedTemporaryFile(prefix="terminals-counter-", delete=False).name
        os.truncate(counter, 16)
        type_text(window, "BENCH_COUNTER=%s LD_PRELOAD=%s %s/twinball" % (counter, SWAPCOUNT, BIN))
        time.sleep(2)
        program = newest("^%s/twinball$" % BIN)
        size_running = run("stty", "-F", "/proc/%s/fd/0" % program, "size").strip()
        result["resize"] = "honoured" if size_running == "25 49" else "ignored"
        key(window, "space")
        ball = find_window("conHopsel [toggle (r)ed,(c)onsole,(b)all]")
        if ball is None:
            subprocess.run(["convert", "xwd:-", "/tmp/terminals-%s.png" % name],
                           input=subprocess.run(["xwd", "-silent", "-id", window],
                                                stdout=subprocess.PIPE).stdout)
            result["note"] = "twinball's window did not open (/tmp/terminals-%s.png)" % name
            return result
        run("xdotool", "windowmove", ball, "960", "0")
        time.sleep(1)

        # Frame rates with the mirror off and on, in turns (off, on, off, on, ...), 3 s each:
        # the machine's own swings show in both; the medians are compared.
        rates = {False: [], True: []}
        cpu = []
        mirror = False
        for turn in range(9):
            if turn > 0:
                run("xdotool", "key", "--window", ball, "c")
                mirror = not mirror
            time.sleep(0.5)
            f0, t0, c0 = frames(counter), time.time(), cpu_ticks(terminal_pids)
            time.sleep(3)
            elapsed = time.time() - t0
            rates[mirror].append((frames(counter) - f0) / elapsed)
            if mirror:
                cpu.append((cpu_ticks(terminal_pids) - c0) / TICKS / elapsed)
        if not mirror:
            run("xdotool", "key", "--window", ball, "c")
            time.sleep(0.5)
        median = lambda values: sorted(values)[len(values) // 2]
        result["cpu"] = median(cpu)
        result["ratio"] = median(rates[True]) / median(rates[False]) if rates[False] else 0

        # 20 looks at random moments, at the frame's 24 rows of 48 cells: the cursor stands below
        # them or, on a terminal of 24 lines, right of them.
        looks = {"whole": 0, "blank": 0, "part": 0}
        for _ in range(20):
            time.sleep(random.uniform(0.03, 0.2))
            ink = ink_box(screenshot(window), origin_y, origin_y + int(24 * cell_h) - 1,
                          origin_x + int(48 * cell_w) - 1)
            if ink is None:
                looks["blank"] += 1
                continue
            height = (ink[3] - ink[1] + 1) / cell_h
            width = (ink[2] - ink[0] + 1) / cell_w
            # A light shade's dots may reach a pixel or two past its cell.
            whole = abs(height - 7) < 0.2 and 9.8 < width < 11.5
            if os.environ.get("TERMINALS_DEBUG"):
                print(name, "cells", cell_w, cell_h, "ink", ink, width, height, file=sys.stderr)
            looks["whole" if whole else "part"] += 1
            if not whole and not os.path.exists("/tmp/terminals-%s-part.png" % name):
                subprocess.run(["convert", "xwd:-", "/tmp/terminals-%s-part.png" % name],
                               input=subprocess.run(["xwd", "-silent", "-id", window],
                                                    stdout=subprocess.PIPE).stdout)
        result["looks"] = looks

        run("xdotool", "key", "--window", ball, "Escape")
        time.sleep(1.5)
        shot = screenshot(window)
        result["screen"] = same_text(rows_of(shot, *line_rows), before)
        if not result["screen"]:
            subprocess.run(["convert", "xwd:-", "/tmp/terminals-%s-after.png" % name],
                           input=subprocess.run(["xwd", "-silent", "-id", window],
                                                stdout=subprocess.PIPE).stdout)
        result["size"] = run("stty", "-F", tty, "size").strip() == size_before
        result["settings"] = run("stty", "-F", tty, "-g").strip() == settings_before
        if name == "tmux":
            history = run("tmux", "-S", TMUX_SOCKET, "display", "-p", "#{history_size}").strip()
            result["scrollback"] = str(int(history) - int(history_before))
        elif name == "st":
            result["scrollback"] = "none kept"
        else:
            key(window, back)
            time.sleep(0.5)
            scrolled = rows_of(screenshot(window), *line_rows)
            key(window, forward)
            result["scrollback"] = "0" if same_text(scrolled, scrolled_before) else "> 0"
        os.unlink(counter)
    finally:
        process.kill()
        process.wait()
        if name == "tmux":
            run("tmux", "-S", TMUX_SOCKET, "kill-server")
    return result


def row(result):
    if "looks" not in result:
        return "| %s | %s |" % (result["terminal"], result.get("note", "not measured"))
    looks = result["looks"]
    yes = {True: "yes", False: "NO"}
    return "| %s | %s | %d / %d / %d | %.2f | %.0f %% | %s | %s |" % (
        result["terminal"], result["resize"], looks["whole"], looks["blank"], looks["part"],
        result["ratio"], 100 * result["cpu"], result["scrollback"],
        ", ".join([yes[result["screen"]], yes[result["size"]], yes[result["settings"]]]))


print("| terminal | resize to 49 × 25 | 20 screenshots whole / blank / part | frames/s mirror on ÷ "
      "off | terminal's CPU, mirror on | lines added to the scrollback | shell's screen, size, "
      "settings back |")
print("|---|---|---|---|---|---|---|")
for name in ONLY or list(TERMINALS):
    print(row(measure(name)), flush=True)
