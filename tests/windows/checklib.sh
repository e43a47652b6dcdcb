# tests/windows/checklib.sh: the harness of the Wine checks, sourced by tests/windows/check.sh,
# which holds the cases. It runs the checks against a private Xvfb, in one Wine prefix made once
# (wineboot) in a temporary folder, and removes that folder and ends everything it started
# when the script exits. A check is a command that succeeds or fails with its reason in $why.
#
# Needs: wine, wine64, xvfb, xdotool, x11-apps (xwd), x11-utils (xwininfo), tmux, python3,
# strace, python3-pyte.

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
# The console texts the programs write, byte for byte, as the C++ tests read them too.
data=$root/tests/data

# start_checks [BUILD_DIR]: the script again under its own Xvfb (with-display), then the
# folders and the Wine environment of the checks. Sets $build, $bin, $consoleread and $work.
start_checks() {
    if [ -z "${WINE_CHECK_UNDER_DISPLAY:-}" ]; then
        WINE_CHECK_UNDER_DISPLAY=1 exec "$root/tests/support/with-display" "$0" "$@"
    fi
    build=$(cd "${1:-$root/build-win}" && pwd) || exit 2
    bin=$build/bin
    consoleread=$build/check/consoleread.exe

    work=$(mktemp -d /tmp/wine-check.XXXXXX)
    export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
    # wineserver makes its socket folder in TMPDIR and leaves it behind: here it goes with
    # $work.
    export TMPDIR=$work
    # No Mono or Gecko: the programs need neither, and their installers would ask for
    # downloads.
    export WINEDLLOVERRIDES="mscoree,mshtml="
    # The terminal is a UTF-8 one: Wine's console writes what it holds to it in the locale's
    # character set.
    export LC_ALL=C.UTF-8
    tmux=(tmux -u -S "$work/tmux.sock")
    background=()
    trap cleanup EXIT
    started=$(date +%s%N)
}

# cleanup: ends the programs and the background jobs the checks started, removes $work.
cleanup() {
    for pid in "${background[@]}"; do
        kill "$pid" 2>/dev/null
    done
    end_programs
    rm -rf "$work"
}

# finish_checks: prints the time taken and "N passed, N failed"; fails if any check failed.
finish_checks() {
    echo "Wine checks took $(elapsed "$started")"
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

passed=0
failed=0
why=""
# check NAME COMMAND...: runs one check and prints PASS or FAIL with its name; a failing one
# has left its reason in $why, printed below it.
check() {
    local name=$1
    shift
    why=""
    if "$@"; then
        echo "PASS: $name"
        passed=$((passed + 1))
    else
        echo "FAIL: $name"
        [ -n "$why" ] && printf '%s\n' "$why" | sed 's/^/    /'
        failed=$((failed + 1))
    fi
}

# windows_path PATH: the path as Wine's programs see it (the Unix root is drive Z:).
windows_path() {
    printf 'Z:%s' "${1//\//\\}"
}

# program_command PROGRAM [ARGS]: the command that starts PROGRAM from $bin with its
# arguments, left in the array $command. It starts it from cmd, as a user would, but
# without the Unix DISPLAY variable that Wine hands into the Windows environment: freeglut
# would take it for a display name and warn that it cannot open it, which it never does on
# Windows.
command=()
program_command() {
    local program=$1
    shift
    command=(wine cmd /c "set DISPLAY=&& $(windows_path "$bin/$program")${*:+ $*}")
}

# elapsed START: the milliseconds since START (date +%s%N), as "N ms".
elapsed() {
    echo "$((($(date +%s%N) - $1) / 1000000)) ms"
}

# wait_for SECONDS COMMAND...: retries COMMAND every 0.1 s until it succeeds; fails after
# SECONDS.
wait_for() {
    local deadline=$(($(date +%s%N) + $1 * 1000000000))
    shift
    until "$@"; do
        [ "$(date +%s%N)" -ge "$deadline" ] && return 1
        sleep 0.1
    done
}

# find_window TITLE: the visible top-level window with exactly this title, in $window.
window=""
find_window() {
    local pattern
    pattern=$(printf '%s' "$1" | sed 's/[][\\.*+?(){}|^$]/\\&/g')
    window=$(xdotool search --onlyvisible --name "^$pattern\$" 2>/dev/null | head -n 1)
    [ -n "$window" ]
}

# expect_window TITLE SECONDS: find_window within the time.
expect_window() {
    if ! wait_for "$2" find_window "$1"; then
        why="no visible window titled \"$1\" after $2 s"
        return 1
    fi
}

# key NAME: the key (an X keysym name) sent to $window. Wine takes Shift from the Shift
# key's own press, not from the state that a sent key event carries, so an upper-case letter
# is sent as Shift+letter.
key() {
    local name=$1
    [[ $name == [A-Z] ]] && name=shift+${name,,}
    xdotool key --window "$window" "$name" 2>/dev/null
}

# probe ARGS...: probe.py's verdict; its words in $why when it fails.
probe() {
    python3 "$here/probe.py" "$@" >"$work/probe.txt" 2>&1 || {
        why=$(cat "$work/probe.txt")
        return 1
    }
}

# grab_and_probe PROGRAM [ARGS]: $window's picture, grabbed now, passes probe.py's probe for
# PROGRAM.
grab_and_probe() {
    local program=$1
    shift
    xwd -silent -id "$window" >"$work/window.xwd" 2>/dev/null &&
        probe "$program" "$work/window.xwd" "$@"
}

# picture_shows PROGRAM [ARGS]: grab_and_probe within 5 s (a program repaints in its own
# time).
picture_shows() {
    wait_for 5 grab_and_probe "$@"
}

# start_in_terminal NAME PROGRAM [ARGS]: the program started from cmd in a tmux session NAME
# of 80 x 30 whose screen holds one line before the program writes anything; its exit status
# lands in NAME.status.
start_in_terminal() {
    local name=$1 program=$2
    shift 2
    rm -f "$work/$name.status"
    {
        echo 'echo "written before the program"'
        program_command "$program" "$@"
        printf '%q ' "${command[@]}"
        echo
        echo "echo \$? >'$work/$name.status'"
    } >"$work/$name.sh"
    "${tmux[@]}" new-session -d -s "$name" -x 80 -y 30 "bash '$work/$name.sh'"
}

# start_redirected NAME PROGRAM INPUT: the program started from cmd with no terminal:
# standard input from the file INPUT, output and errors to NAME.out, status to NAME.status.
start_redirected() {
    local name=$1 program=$2 input=$3
    rm -f "$work/$name.status"
    program_command "$program"
    (
        "${command[@]}" <"$input" >"$work/$name.out" 2>&1
        echo $? >"$work/$name.status"
    ) &
    background+=($!)
}

# terminal_screen NAME: the screen of the tmux session NAME, in NAME.screen.
terminal_screen() {
    "${tmux[@]}" capture-pane -p -t "$1" >"$work/$1.screen" 2>/dev/null
}

# console_contents NAME PROGRAM.exe: the console of the running PROGRAM.exe, as the console
# API gives it (consoleread), in NAME.console.
console_contents() {
    wine "$consoleread" "$2" "$(windows_path "$work/$1.console")" </dev/null >/dev/null 2>&1
}

# screen_text: the text on standard input as a screen shows it, one line a row (the
# programs' line breaks are "\n\r").
screen_text() {
    tr -d '\r'
    echo
}

# terminal_shows NAME EXPECTED_FILE: the terminal of NAME shows that text now.
terminal_shows() {
    terminal_screen "$1" && probe screen "$work/$1.screen" "$2"
}

# screen_is NAME EXPECTED_FILE: terminal_shows within 30 s: the first screen after Wine's
# server has been stopped can take over 10 s on a busy machine.
screen_is() {
    wait_for 30 terminal_shows "$1" "$2" || {
        why="the terminal: $why"
        return 1
    }
}

# console_holds NAME PROGRAM.exe EXPECTED_FILE: the console buffer holds that text now.
console_holds() {
    console_contents "$1" "$2" && probe screen "$work/$1.console" "$3"
}

# console_is NAME PROGRAM.exe EXPECTED_FILE: console_holds within 10 s.
console_is() {
    wait_for 10 console_holds "$@" || {
        why="the console buffer: ${why:-not readable}"
        return 1
    }
}

# end_programs: whatever a check left running ends before the next starts: a window left
# open would cover the next program's.
end_programs() {
    "${tmux[@]}" kill-server 2>/dev/null
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
}

# status_written FILE: the exit status file is there and not empty.
status_written() {
    [ -s "$1" ]
}

# exits_with_0 NAME: the program's exit status, 0, arrives in NAME.status within 10 s.
exits_with_0() {
    if ! wait_for 10 status_written "$work/$1.status"; then
        why="still running 10 s after ESC"
        return 1
    fi
    local status
    status=$(cat "$work/$1.status")
    [ "$status" = 0 ] || why="exit status $status, expected 0"
    [ "$status" = 0 ]
}

# tools_are_there: every tool the checks use is installed.
tools_are_there() {
    local missing=()
    for tool in wine wineserver Xvfb xdotool xwd xwininfo tmux python3 strace; do
        command -v "$tool" >/dev/null || missing+=("$tool")
    done
    /usr/bin/python3 -c 'import pyte' 2>/dev/null || missing+=("python3-pyte")
    why="not installed: ${missing[*]} (scripts/packages.sh: WINDOWS_PACKAGES)"
    [ ${#missing[@]} -eq 0 ]
}

# prefix_ready: the Wine prefix made, headless (no window is needed, and the desktop process
# it starts must be gone before the programs start theirs on the display).
prefix_ready() {
    local start
    start=$(date +%s%N)
    if ! env -u DISPLAY wine wineboot --init >"$work/wineboot.log" 2>&1; then
        why=$(tail -n 20 "$work/wineboot.log")
        return 1
    fi
    env -u DISPLAY wineserver -w
    echo "    wineboot took $(elapsed "$start")"
}
