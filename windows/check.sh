#!/usr/bin/env bash
# windows/check.sh [BUILD_DIR]
# Runs the Windows executables that windows/build.sh made in BUILD_DIR (build-win by default)
# under Wine, against a private Xvfb, and checks what a user would see: each window found by
# its title and probed at its pixels, the console programs in a real terminal (tmux) with
# their console read back through the console API, keys sent to the windows, exit statuses.
# Prints PASS or FAIL for each check and ends with "N passed, N failed"; exits 1 if any failed.
#
# One Wine prefix, made once (wineboot) in a temporary folder and used by every check, then
# removed with everything this script started.
#
# Needs: wine, wine64, xvfb, xdotool, x11-apps (xwd), tmux, python3.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
if [ -z "${WINE_CHECK_UNDER_DISPLAY:-}" ]; then
    WINE_CHECK_UNDER_DISPLAY=1 exec "$root/tests/support/with-display" "$0" "$@"
fi
build=$(cd "${1:-$root/build-win}" && pwd) || exit 2
bin=$build/bin
consoleread=$build/check/consoleread.exe

work=$(mktemp -d /tmp/wine-check.XXXXXX)
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
# wineserver makes its socket folder in TMPDIR and leaves it behind: here it goes with $work.
export TMPDIR=$work
# No Mono or Gecko: the programs need neither, and their installers would ask for downloads.
export WINEDLLOVERRIDES="mscoree,mshtml="
# The terminal is a UTF-8 one: Wine's console writes what it holds to it in the locale's
# character set.
export LC_ALL=C.UTF-8
tmux=(tmux -u -S "$work/tmux.sock")
background=()

cleanup() {
    for pid in "${background[@]}"; do
        kill "$pid" 2>/dev/null
    done
    end_programs
    rm -rf "$work"
}
trap cleanup EXIT

passed=0
failed=0
why=""
# check NAME COMMAND...: runs one check; a failing one has left its reason in $why.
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

# A path as Wine's programs see it: the Unix root is drive Z:.
windows_path() {
    printf 'Z:%s' "${1//\//\\}"
}

# How a program is started: from cmd, as a user would, but without the Unix
# DISPLAY variable that Wine hands into the Windows environment: freeglut would take it for
# a display name and warn that it cannot open it, which it never does on Windows.
# The command, for PROGRAM and its arguments, is left in the array $command.
command=()
program_command() {
    local program=$1
    shift
    command=(wine cmd /c "set DISPLAY=&& $(windows_path "$bin/$program")${*:+ $*}")
}

elapsed() {
    echo "$((($(date +%s%N) - $1) / 1000000)) ms"
}

# wait_for SECONDS COMMAND...: retries COMMAND every 0.1 s until it succeeds.
wait_for() {
    local deadline=$(($(date +%s%N) + $1 * 1000000000))
    shift
    until "$@"; do
        [ "$(date +%s%N)" -ge "$deadline" ] && return 1
        sleep 0.1
    done
}

# The visible top-level window with exactly this title, in $window.
window=""
find_window() {
    local pattern
    pattern=$(printf '%s' "$1" | sed 's/[][\\.*+?(){}|^$]/\\&/g')
    window=$(xdotool search --onlyvisible --name "^$pattern\$" 2>/dev/null | head -n 1)
    [ -n "$window" ]
}
expect_window() {
    if ! wait_for "$2" find_window "$1"; then
        why="no visible window titled \"$1\" after $2 s"
        return 1
    fi
}

# A key sent to the window. Wine takes Shift from the Shift key's own press, not from the
# state that a sent key event carries, so an upper-case letter is sent as Shift+letter.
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

# picture_shows PROGRAM [ARGS]: the window's picture passes probe.py's probe for PROGRAM
# within 5 s (a program repaints in its own time).
grab_and_probe() {
    local program=$1
    shift
    xwd -silent -id "$window" >"$work/window.xwd" 2>/dev/null &&
        probe "$program" "$work/window.xwd" "$@"
}
picture_shows() {
    wait_for 5 grab_and_probe "$@"
}

# start_in_terminal NAME PROGRAM [ARGS]: the program started from cmd in a terminal of
# 80 x 30 whose screen holds one line before the program writes anything; its exit status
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

# The terminal's screen in NAME.screen; the console of the running PROGRAM.exe, as the
# console API gives it, in NAME.console.
terminal_screen() {
    "${tmux[@]}" capture-pane -p -t "$1" >"$work/$1.screen" 2>/dev/null
}
console_contents() {
    wine "$consoleread" "$2" "$(windows_path "$work/$1.console")" </dev/null >/dev/null 2>&1
}

# screen_is NAME EXPECTED_FILE: the terminal shows that text within 10 s.
terminal_shows() {
    terminal_screen "$1" && probe screen "$work/$1.screen" "$2"
}
screen_is() {
    wait_for 10 terminal_shows "$1" "$2" || {
        why="the terminal: $why"
        return 1
    }
}
# console_is NAME PROGRAM.exe EXPECTED_FILE: the console buffer holds that text within 10 s.
console_holds() {
    console_contents "$1" "$2" && probe screen "$work/$1.console" "$3"
}
console_is() {
    wait_for 10 console_holds "$@" || {
        why="the console buffer: ${why:-not readable}"
        return 1
    }
}
# mirror_shows NAME PICTURE SECONDS [terminal]: the console buffer (or the terminal) of the
# twinball run NAME shows the picture within the time.
mirror_in_console() {
    console_contents "$1" twinball.exe && probe mirror "$work/$1.console" "$2"
}
mirror_in_terminal() {
    terminal_screen "$1" && probe mirror "$work/$1.screen" "$2"
}
mirror_shows() {
    if [ "${4:-}" = terminal ]; then
        wait_for "$3" mirror_in_terminal "$1" "$2"
    else
        wait_for "$3" mirror_in_console "$1" "$2"
    fi
}

# Whatever a check left running ends before the next starts: a window left open would cover
# the next program's.
end_programs() {
    "${tmux[@]}" kill-server 2>/dev/null
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
}

# exits_with_0 NAME: the program's exit status, 0, arrives within 10 s.
status_written() {
    [ -s "$1" ]
}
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

# ---------------------------------------------------------------------------------------

tools_are_there() {
    local missing=()
    for tool in wine wineserver Xvfb xdotool xwd xwininfo tmux python3; do
        command -v "$tool" >/dev/null || missing+=("$tool")
    done
    why="not installed: ${missing[*]} (scripts/packages.sh: WINDOWS_PACKAGES)"
    [ ${#missing[@]} -eq 0 ]
}

files_are_there() {
    local missing=()
    for file in wirebox.exe twinball.exe checkerball.exe typeplate.exe typeplate-double.exe \
        freeglut.dll; do
        [ -f "$bin/$file" ] || missing+=("$bin/$file")
    done
    [ -f "$consoleread" ] || missing+=("$consoleread")
    why="missing: ${missing[*]} (windows/build.sh makes them)"
    [ ${#missing[@]} -eq 0 ]
}

subsystems() {
    local seen expected result=0
    for program in wirebox twinball checkerball typeplate typeplate-double; do
        expected=console
        [[ $program == typeplate* ]] && expected=gui
        seen=$(python3 "$here/probe.py" subsystem "$bin/$program.exe")
        if [ "$seen" != "$expected" ]; then
            why+="$program.exe: expected the $expected subsystem, saw $seen"$'\n'
            result=1
        fi
    done
    return $result
}

prefix_ready() {
    local start
    start=$(date +%s%N)
    # Headless: no window is needed, and the desktop process it starts must be gone before
    # the programs start theirs on the display.
    if ! env -u DISPLAY wine wineboot --init >"$work/wineboot.log" 2>&1; then
        why=$(tail -n 20 "$work/wineboot.log")
        return 1
    fi
    env -u DISPLAY wineserver -w
    echo "    wineboot took $(elapsed "$start")"
}

# wirebox's console panel, as the program prints it.
wirebox_panel() {
    local projection=$1 eye=$2
    printf '%s' $'\n\r Press (keeping the GLUT window activated):' \
        $'\n\n\r <ESC>  to quit' \
        $'\n\n\r b         toggle Backface Culling (OFF)' \
        $'\n\n\r e / E     decrease/increase Eye point z-coord.' \
        $'\n\n\r p         toggle projection: '"$projection" \
        $'\n\n\r x / X     decrease/increase X-rotation angle' \
        $'\n\n\r y / Y     decrease/increase Y-rotation angle' \
        $'\n\n\r z / Z     decrease/increase Z-rotation angle' \
        $'\n\n\r Current values: eyez    ='"$eye" \
        $'\n\r                 angle[X]=   0.00' \
        $'\n\r                 angle[Y]=   0.00' \
        $'\n\r                 angle[Z]=   0.00'
}
# Text as a screen shows it, one line a row.
screen_text() {
    tr -d '\r'
    echo
}

wirebox_window() {
    expect_window "Vantu goes OpenGL" 30 && picture_shows wirebox 2
}
cursor_after_panel() {
    local header
    header=$(head -n 1 "$work/wirebox.console")
    # The panel's last line, "                 angle[Z]=   0.00", is row 20; no line break.
    [[ $header == *", cursor 33 20,"* ]] || why="expected the cursor at column 33 of row 20: $header"
    [[ $header == *", cursor 33 20,"* ]]
}
orthographic() {
    screen_is wirebox "$work/panel-p" && picture_shows wirebox 1
}

wirebox_in_terminal() {
    wirebox_panel "Persp.(ON)/Orth." "  10.00" | screen_text >"$work/panel-start"
    wirebox_panel "Persp./Orth.(ON)" "  10.00" | screen_text >"$work/panel-p"
    wirebox_panel "Persp./Orth.(ON)" "  11.00" | screen_text >"$work/panel-E"
    start_in_terminal wirebox wirebox.exe
    check "wirebox: window \"Vantu goes OpenGL\", 300 x 300, two squares in perspective" \
        wirebox_window
    check "wirebox: the terminal cleared, the start panel on it" \
        screen_is wirebox "$work/panel-start"
    check "wirebox: the console buffer holds the start panel from its top-left corner" \
        console_is wirebox wirebox.exe "$work/panel-start"
    check "wirebox: the cursor at the end of the panel" cursor_after_panel
    key p
    check "wirebox: p puts the orthographic panel in place of the first; one square" \
        orthographic
    key E
    check "wirebox: E (with Shift) takes the eye to 11.00" screen_is wirebox "$work/panel-E"
    key Escape
    check "wirebox: ESC ends it with status 0" exits_with_0 wirebox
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

# Standard output a file: no console, so the layer writes only the program's own text.
wirebox_redirected() {
    {
        wirebox_panel "Persp.(ON)/Orth." "  10.00"
        wirebox_panel "Persp./Orth.(ON)" "  10.00"
    } >"$work/wirebox-output"
    start_redirected wirebox-file wirebox.exe /dev/null
    check "wirebox, output to a file: its window" expect_window "Vantu goes OpenGL" 30
    key p
    # The second panel must be out before ESC ends the program.
    wait_for 5 grep -q "Orth.(ON)" "$work/wirebox-file.out"
    key Escape
    check "wirebox, output to a file: ESC ends it with status 0" exits_with_0 wirebox-file
    check "wirebox, output to a file: two panels, nothing else" \
        probe output "$work/wirebox-file.out" "$work/wirebox-output"
}

twinball_title="conHopsel [toggle (r)ed,(c)onsole,(b)all]"
sized_with_banner() {
    console_is twinball twinball.exe "$work/banner" || return 1
    local header
    header=$(head -n 1 "$work/twinball.console")
    [[ $header == "buffer 49 x 25, window 0 0 48 24,"* ]] ||
        why="expected a buffer of 49 x 25 with a window of the same size: $header"
    [[ $header == "buffer 49 x 25, window 0 0 48 24,"* ]]
}
no_window_yet() {
    ! wait_for 1 find_window "$twinball_title" || {
        why="window $window is open"
        false
    }
}
stays_empty() {
    mirror_shows twinball blank 5 && sleep 0.5 && mirror_shows twinball blank 0
}

twinball_in_terminal() {
    printf '%s' $'\n\n\rconsole Hopsel \n\r[toggle (r)ed, (c)onsole, (b)all]            ' \
        $'\n\n\r(press any key)' >"$work/banner-output"
    screen_text <"$work/banner-output" >"$work/banner"
    start_in_terminal twinball twinball.exe
    check "twinball: the terminal cleared, the banner on it" screen_is twinball "$work/banner"
    check "twinball: the console buffer and its window sized to 49 x 25, the banner in it" \
        sized_with_banner
    check "twinball: no window before a key in the console" no_window_yet
    "${tmux[@]}" send-keys -t twinball k
    check "twinball: a key in the console opens the window" expect_window "$twinball_title" 15
    check "twinball: the ball in the window" picture_shows twinball
    check "twinball: the console cleared once the window is open" mirror_shows twinball blank 5
    key c
    check "twinball: c mirrors the ball in block glyphs, in the console buffer" \
        mirror_shows twinball ball 10
    check "twinball: c mirrors the ball in block glyphs, on the terminal" \
        mirror_shows twinball ball 10 terminal
    key b
    check "twinball: b mirrors the dot instead" mirror_shows twinball dot 10
    key c
    check "twinball: c again leaves the console empty" stays_empty
    key Escape
    check "twinball: ESC ends it with status 0" exits_with_0 twinball
}

# The key from a pipe, the frames to a file: code page 437 bytes as they are.
twinball_redirected() {
    printf k >"$work/key"
    start_redirected twinball-file twinball.exe "$work/key"
    check "twinball, key from a pipe: the window opens" expect_window "$twinball_title" 30
    key c
    LC_ALL=C wait_for 5 grep -q $'\xdb' "$work/twinball-file.out"
    key Escape
    check "twinball, key from a pipe: ESC ends it with status 0" exits_with_0 twinball-file
    check "twinball, output to a file: the banner, then frames of code page 437 block bytes" \
        probe frames "$work/twinball-file.out" "$work/banner-output"
}

# Wine's own console window, as a console program started from the desktop has one on
# Windows: the resize shows in the window's size in pixels.
console_window=""
console_window_opens() {
    expect_window "twinball console" 30 || return 1
    console_window=$window
}
window_of_49_by_25_cells() {
    console_is twinball-window twinball.exe "$work/banner" || return 1
    local header cell size
    header=$(head -n 1 "$work/twinball-window.console")
    [[ $header == "buffer 49 x 25, window 0 0 48 24,"* ]] || {
        why="expected a buffer of 49 x 25 with a window of the same size: $header"
        return 1
    }
    cell=${header##*, cell }
    size=$(xwininfo -id "$console_window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 }
        END { print w " x " h }')
    local expected="$((49 * ${cell%% x *})) x $((25 * ${cell##* x }))"
    [ "$size" = "$expected" ] ||
        why="expected the console window to be 49 x 25 cells of $cell, $expected pixels: $size"
    [ "$size" = "$expected" ]
}
twinball_in_console_window() {
    rm -f "$work/twinball-window.status"
    program_command twinball.exe
    (
        wine wineconsole cmd /c "title twinball console&& ${command[3]}" </dev/null \
            >"$work/twinball-window.out" 2>&1
        echo $? >"$work/twinball-window.status"
    ) &
    background+=($!)
    check "twinball, Wine's console window: the window opens" console_window_opens
    check "twinball, Wine's console window: 49 x 25 characters, the banner in it" \
        window_of_49_by_25_cells
    window=$console_window
    key k
    check "twinball, Wine's console window: a key in it opens the GLUT window" \
        expect_window "$twinball_title" 15
    key c
    check "twinball, Wine's console window: c mirrors the ball in block glyphs" \
        mirror_shows twinball-window ball 10
    key Escape
    check "twinball, Wine's console window: ESC ends it with status 0" \
        exits_with_0 twinball-window
}

checkerball_window() {
    expect_window "Hopsel (Original)" 30 && picture_shows checkerball
}
checkerball_in_terminal() {
    printf 'written before the program\n' >"$work/untouched"
    start_in_terminal checkerball checkerball.exe
    check "checkerball: window \"Hopsel (Original)\", 300 x 300, grid and ball" checkerball_window
    sleep 0.5
    check "checkerball: nothing written to the console" screen_is checkerball "$work/untouched"
    key Escape
    check "checkerball: ESC ends it with status 0" exits_with_0 checkerball
}

typeplate_window() {
    start_redirected "$1" "$1" /dev/null
    expect_window "$2" 30 && picture_shows typeplate
}
unmoved_by_keys() {
    sleep 1
    find_window "$1" || {
        why="the window is gone"
        return 1
    }
    picture_shows typeplate
}
silent() {
    [ ! -s "$work/$1.out" ] || why="seen: $(cat "$work/$1.out")"
    [ ! -s "$work/$1.out" ]
}
# GLUT's own option -display reaches glutInit only through main(argc, argv): a display it
# cannot open makes freeglut say so.
hands_arguments_to_glut() {
    program_command typeplate.exe -display nowhere
    "${command[@]}" </dev/null >"$work/typeplate-args.out" 2>&1 &
    background+=($!)
    expect_window "GLUT bitmap fonts (Single buffered)" 30 || return 1
    wait_for 5 grep -q "bad '-display' parameter" "$work/typeplate-args.out" ||
        why="expected freeglut's warning about -display, saw: $(cat "$work/typeplate-args.out")"
    grep -q "bad '-display' parameter" "$work/typeplate-args.out"
}

typeplate_checks() {
    local program=$1 title=$2
    check "$program: window \"$title\", 600 x 300, black text on white, a red marker" \
        typeplate_window "$program" "$title"
    key Escape
    for name in q space Return F1 Left; do
        key "$name"
    done
    check "$program: ESC and other keys change nothing and end nothing" unmoved_by_keys "$title"
    check "$program: nothing written to standard output or error" silent "$program"
    end_programs
}

echo "Wine checks of $bin ($(wine --version), display $DISPLAY)"
started=$(date +%s%N)
check "Wine, Xvfb and the tools of the checks are installed" tools_are_there
check "the executables, freeglut.dll and the console reader are built" files_are_there
if [ "$failed" -eq 0 ]; then
    check "console subsystem for wirebox, twinball, checkerball; GUI for typeplate" subsystems
    check "a Wine prefix, made headless" prefix_ready
    wirebox_in_terminal
    end_programs
    wirebox_redirected
    end_programs
    twinball_in_terminal
    end_programs
    twinball_redirected
    end_programs
    twinball_in_console_window
    end_programs
    checkerball_in_terminal
    end_programs
    typeplate_checks typeplate.exe "GLUT bitmap fonts (Single buffered)"
    typeplate_checks typeplate-double.exe "GLUT bitmap fonts (Double buffered)"
    check "typeplate: main(argc, argv) hands the command line to glutInit" \
        hands_arguments_to_glut
    end_programs
fi
echo "Wine checks took $(elapsed "$started")"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
