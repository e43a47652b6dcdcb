#!/usr/bin/env bash
# tests/windows/check.sh [BUILD_DIR [recorded | others]]
# Runs the Windows executables that tests/windows/build.sh made in BUILD_DIR (build-win by default)
# under Wine, against a private Xvfb, and checks what a user would see: each window found by
# its title and probed at its pixels, the console programs in a real terminal (tmux) with
# their console read back through the console API, keys sent to the windows, exit statuses.
# Prints PASS or FAIL for each check and ends with "N passed, N failed"; exits 1 if any failed.
# The harness (Xvfb, Wine prefix, windows, keys, probes, terminals) is tests/windows/checklib.sh;
# the panel and banner the programs write are read from tests/data.
# With recorded, only the runs whose console is recorded and replayed state by state (more than
# half the time); with others, all the rest: the two halves can run side by side, each in a
# Wine prefix and on an Xvfb of its own.
set -u
. "$(dirname "$0")/checklib.sh"
part=${2:-all}
case "$part" in
all | recorded | others | endings) ;;
*) echo "usage: tests/windows/check.sh [BUILD_DIR [recorded | others | endings]]" >&2 && exit 2 ;;
esac
start_checks "$@"

# files_are_there: the five executables, freeglut.dll and the console reader.
files_are_there() {
    local missing=()
    for file in wirebox.exe twinball.exe checkerball.exe typeplate.exe typeplate-double.exe \
        freeglut.dll; do
        [ -f "$bin/$file" ] || missing+=("$bin/$file")
    done
    [ -f "$consoleread" ] || missing+=("$consoleread")
    for file in endings.exe endings-ucrt.exe; do
        [ -f "$build/check/$file" ] || missing+=("$build/check/$file")
    done
    why="missing: ${missing[*]} (tests/windows/build.sh makes them)"
    [ ${#missing[@]} -eq 0 ]
}

# subsystems: the console subsystem for wirebox, twinball, checkerball; GUI for typeplate.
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

# wirebox_panel PROJECTION EYE [CULLING X Y Z]: wirebox's console panel, as the program prints
# it, with the projection line's marker, the culling state and the values (as "%7.2f" prints
# them) given; the ones left out as at the start.
wirebox_panel() {
    sed -e "s|Persp\.(ON)/Orth\.|$1|" -e "s|eyez    =  10\.00|eyez    =$2|" \
        -e "s|Culling (OFF)|Culling ${3:-(OFF)}|" -e "s|angle\[X\]=   0\.00|angle[X]=${4:-   0.00}|" \
        -e "s|angle\[Y\]=   0\.00|angle[Y]=${5:-   0.00}|" \
        -e "s|angle\[Z\]=   0\.00|angle[Z]=${6:-   0.00}|" "$data/wirebox-panel-start.txt"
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

# mirror_in_console NAME PICTURE: the console buffer of the twinball run NAME shows the
# picture (ball, dot or blank) now.
mirror_in_console() {
    console_contents "$1" twinball.exe && probe mirror "$work/$1.console" "$2"
}
# mirror_in_terminal NAME PICTURE: the terminal of the twinball run NAME shows it now.
mirror_in_terminal() {
    terminal_screen "$1" && probe mirror "$work/$1.screen" "$2"
}
# mirror_shows NAME PICTURE SECONDS [terminal]: the console buffer (or the terminal) of the
# twinball run NAME shows the picture within the time.
mirror_shows() {
    if [ "${4:-}" = terminal ]; then
        wait_for "$3" mirror_in_terminal "$1" "$2"
    else
        wait_for "$3" mirror_in_console "$1" "$2"
    fi
}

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
    screen_text <"$data/twinball-banner.txt" >"$work/banner"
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
        probe frames "$work/twinball-file.out" "$data/twinball-banner.txt"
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

# The console as the user has it before, during and after a run, in a terminal (tmux, 80 x 30):
# consolestate writes two earlier lines into the console, records the console's state, runs
# the program and records the state again; strace records every write that reaches the
# terminal, and replay.py judges each state the terminal passes through.

# recorded_start NAME PROGRAM.exe
recorded_start() {
    local name=$1 program=$2
    rm -f "$work/$name.after" "$work/$name.status"
    {
        printf '%q ' strace -f -y -ttt -qq --seccomp-bpf -e trace=write,writev -e signal=none -xx \
            -s 1000000 -o "$work/$name.trace" wine "$build/check/consolestate.exe" \
            "$(windows_path "$work/$name.before")" "$(windows_path "$work/$name.after")" \
            "$(windows_path "$bin/$program")"
        # Wine's own messages (its X11 driver's, under an X server without a window manager)
        # are no part of the console.
        echo "2>'$work/$name.stderr'"
        echo "echo \$? >'$work/$name.status'"
    } >"$work/$name.sh"
    "${tmux[@]}" new-session -d -s "$name" -x 80 -y 30 "bash '$work/$name.sh'"
}

# way_out NAME HOW: ends the run NAME: esc (the key in the window), ctrl-c (typed into the
# terminal) or close (the window closed, through Alt+F4, which Wine turns into WM_CLOSE).
# Wine starts the control handler's thread from inside a Unix signal handler, and now and then
# that thread never runs: Ctrl+C is typed again, up to twice, while the program runs on.
way_out() {
    case $2 in
    esc) key Escape ;;
    ctrl-c)
        local again
        for again in 0 1 2; do
            "${tmux[@]}" send-keys -t "$1" C-c
            wait_for 2 status_written "$work/$1.after" && break
            echo "    (Ctrl+C typed again)"
        done
        ;;
    close) key alt+F4 ;;
    esac
}

# ended NAME HOW: the run has ended within 10 s and, after ESC, with status 0.
ended() {
    if ! wait_for 10 status_written "$work/$1.status" || [ ! -s "$work/$1.after" ]; then
        why="still running 10 s after the way out, or no state recorded after it"
        return 1
    fi
    local status
    status=$(head -n 1 "$work/$1.after")
    [ "$2" != esc ] || [ "$status" = "status 0x0" ] || why="expected status 0x0, saw $status"
    [ "$2" != esc ] || [ "$status" = "status 0x0" ]
}

replayed() {
    /usr/bin/python3 "$here/replay.py" "$@" >"$work/replay.txt" 2>&1
    local result=$?
    sed 's/^/    /' "$work/replay.txt"
    [ $result -eq 0 ] || why="see above"
    return $result
}

earlier_lines() {
    printf "an earlier line of the user's\nand a second one\n"
}

# twinball_recorded HOW: the mirror for three seconds, then the way out.
twinball_recorded() {
    local how=$1 name=twinball-$1
    earlier_lines >"$work/earlier"
    recorded_start "$name" twinball.exe
    screen_text <"$data/twinball-banner.txt" >"$work/banner"
    check "twinball ($how): the banner" screen_is "$name" "$work/banner"
    "${tmux[@]}" send-keys -t "$name" k
    check "twinball ($how): the window opens" expect_window "$twinball_title" 15
    key c
    sleep 3
    way_out "$name" "$how"
    check "twinball ($how): it ends" ended "$name" "$how"
    check "twinball ($how): every state of the mirror whole, no cursor, 25 to 31 a second; then the terminal as before" \
        replayed twinball "$work/$name.trace" 80 30 "$work/earlier"
    check "twinball ($how): the console's size, window, cursor, modes, code pages and text as before" \
        probe state "$work/$name.before" "$work/$name.after"
}

# The keys of a wirebox run and the panel after each. b and b again shorten and lengthen the
# culling line.
# key  projection          eyez     culling  angle[X]  angle[Y]  angle[Z]
wirebox_keys='
b      Persp.(ON)/Orth.     10.00   (ON)        0.00      0.00      0.00
p      Persp./Orth.(ON)     10.00   (ON)        0.00      0.00      0.00
E      Persp./Orth.(ON)     11.00   (ON)        0.00      0.00      0.00
e      Persp./Orth.(ON)      9.90   (ON)        0.00      0.00      0.00
x      Persp./Orth.(ON)      9.90   (ON)       -5.00      0.00      0.00
b      Persp./Orth.(ON)      9.90   (OFF)      -5.00      0.00      0.00
Y      Persp./Orth.(ON)      9.90   (OFF)      -5.00      5.00      0.00
z      Persp./Orth.(ON)      9.90   (OFF)      -5.00      5.00     -5.00
'

# wirebox_recorded HOW: the keys of the table, then the way out.
wirebox_recorded() {
    local how=$1 name=wirebox-$1 panels=() n=0 k projection eye culling x y z
    earlier_lines >"$work/earlier"
    wirebox_panel "Persp.(ON)/Orth." "  10.00" >"$work/$name.panel0"
    panels+=("$work/$name.panel0")
    recorded_start "$name" wirebox.exe
    check "wirebox ($how): the window opens" expect_window "Vantu goes OpenGL" 30
    while read -r k projection eye culling x y z; do
        [ -n "$k" ] || continue
        n=$((n + 1))
        wirebox_panel "$projection" "$(printf '%7s' "$eye")" "$culling" "$(printf '%7s' "$x")" \
            "$(printf '%7s' "$y")" "$(printf '%7s' "$z")" >"$work/$name.panel$n"
        panels+=("$work/$name.panel$n")
        screen_text <"$work/$name.panel$n" >"$work/$name.screen$n"
        key "$k"
        wait_for 5 terminal_shows "$name" "$work/$name.screen$n"
    done <<<"$wirebox_keys"
    way_out "$name" "$how"
    check "wirebox ($how): it ends" ended "$name" "$how"
    check "wirebox ($how): every state a whole panel, in the keys' order; then the earlier lines and the last panel" \
        replayed wirebox "$work/$name.trace" 80 30 "$work/earlier" "${panels[@]}"
    check "wirebox ($how): the console as before, but for the last panel once below the earlier lines" \
        probe state "$work/$name.before" "$work/$name.after" "${panels[-1]}"
}

# Ctrl+C at twinball's banner, where the key wait reads it as a key: it ends the program all
# the same, before any window opens.
no_window() {
    ! find_window "$twinball_title" || why="window $window is open"
    ! find_window "$twinball_title"
}
twinball_ctrl_c_at_banner() {
    local name=twinball-banner
    earlier_lines >"$work/earlier"
    recorded_start "$name" twinball.exe
    screen_text <"$data/twinball-banner.txt" >"$work/banner"
    check "twinball (ctrl-c at the banner): the banner" screen_is "$name" "$work/banner"
    "${tmux[@]}" send-keys -t "$name" C-c
    check "twinball (ctrl-c at the banner): it ends" ended "$name" ctrl-c
    check "twinball (ctrl-c at the banner): no window opened" no_window
    check "twinball (ctrl-c at the banner): the terminal shows the earlier lines alone" \
        replayed end "$work/$name.trace" 80 30 "$work/earlier"
    check "twinball (ctrl-c at the banner): the console's state as before" \
        probe state "$work/$name.before" "$work/$name.after"
}

console_recorded() {
    for how in esc ctrl-c close; do
        twinball_recorded "$how"
        end_programs
        wirebox_recorded "$how"
        end_programs
    done
    twinball_ctrl_c_at_banner
    end_programs
}

# The program's own ends that bypass the exit path (tests/windows/endings.cpp, on the console
# layer that wirebox and twinball link), built with the C runtime the programs use (endings,
# msvcrt.dll) and with the Universal C Runtime (endings-ucrt). Each run once with its output in
# a file, where the layer takes no console and puts no hook in place, for the status that end
# has without it, and once in a console (tmux, 80 x 30) under consolestate, with a key typed at
# the panel. In the console it must end with that same status, with the console as before but
# for the panel written once below the earlier lines (buffer, window, cursor, modes and text, by
# the console API and on the terminal's screen), and with what the runtime says on standard
# error. An invalid parameter:
# MinGW's start-up sets a handler that does nothing, and the program goes on with its console;
# Wine's msvcrt.dll hands it to no handler at all. Without MinGW's handler (bare-invalid, as a
# Visual C++ program starts), Wine's ucrtbase.dll hands it to the console's handler, and then
# ends the program with an exception, which endings.cpp keeps from the console's filter: Windows'
# fails fast there, where no filter sees it.
# program      way           on standard error
endings_table="
endings        exit
endings        crash
endings        abort
endings        throw         terminate called after throwing an instance of 'std::runtime_error'
endings        terminate
endings        invalid
endings-ucrt   abort
endings-ucrt   throw         terminate called after throwing an instance of 'std::runtime_error'
endings-ucrt   invalid
endings-ucrt   bare-invalid
"

# ending_reference PROGRAM WAY: the status of WAY with the output in a file, in $reference: its
# low 8 bits, which are all that wine hands a Unix shell of a Windows status.
reference=""
ending_reference() {
    printf k >"$work/key"
    wine "$build/check/$1.exe" "$2" <"$work/key" >"$work/$1-$2.file" 2>&1
    reference=$(printf '0x%02x' $?)
}

# ending_start NAME PROGRAM WAY: the run in a console, its states recorded by consolestate; the
# session stays once the run has ended, so that its screen can be read.
ending_start() {
    local name=$1
    rm -f "$work/$name.after" "$work/$name.status"
    {
        printf '%q ' wine "$build/check/consolestate.exe" "$(windows_path "$work/$name.before")" \
            "$(windows_path "$work/$name.after")" "$(windows_path "$build/check/$2.exe")" "$3"
        echo "2>'$work/$name.stderr'"
        echo "echo \$? >'$work/$name.status'"
        echo "sleep 60"
    } >"$work/$name.sh"
    "${tmux[@]}" new-session -d -s "$name" -x 80 -y 30 "bash '$work/$name.sh'"
}

# ending_status NAME: the run in the console ended within 10 s with the reference's status.
ending_status() {
    if ! wait_for 10 status_written "$work/$1.status" || [ ! -s "$work/$1.after" ]; then
        why="still running 10 s after the key, or no state recorded after it"
        return 1
    fi
    local status low
    status=$(head -n 1 "$work/$1.after")
    low=$(printf '0x%02x' $((${status#status } & 0xff)))
    [ "$low" = "$reference" ] || why="expected a status that ends in $reference; saw $status"
    [ "$low" = "$reference" ]
}

# said NAME WORDS: the run's standard error holds the words.
said() {
    grep -qF -- "$2" "$work/$1.stderr" || why="not on standard error: $2"
    grep -qF -- "$2" "$work/$1.stderr"
}

endings() {
    local program way words name
    earlier_lines | screen_text | sed '/^$/d' >"$work/earlier-lines"
    printf '\n\r  the program'"'"'s panel\n\r\n\r  kept: written once at the end' >"$work/ending.panel"
    screen_text <"$work/ending.panel" >"$work/ending.screen-panel"
    { cat "$work/earlier-lines"; screen_text <"$work/ending.panel"; } >"$work/ending.shown"
    while read -r program way words; do
        [ -n "$program" ] || continue
        name=$program-$way
        ending_reference "$program" "$way"
        ending_start "$name" "$program" "$way"
        check "$name: the panel on the program's screen" \
            screen_is "$name" "$work/ending.screen-panel"
        "${tmux[@]}" send-keys -t "$name" k
        check "$name: it ends with the status it has without the console ($reference)" \
            ending_status "$name"
        check "$name: the console's size, window, cursor, modes and text as before, but for the panel once below the earlier lines" \
            probe state "$work/$name.before" "$work/$name.after" "$work/ending.panel"
        check "$name: the terminal shows the earlier lines and the panel once" \
            screen_is "$name" "$work/ending.shown"
        [ -z "$words" ] || check "$name: the runtime still says why" said "$name" "$words"
        end_programs
    done <<<"$endings_table"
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

# typeplate_window PROGRAM.exe TITLE: the program started with no terminal shows its text.
typeplate_window() {
    start_redirected "$1" "$1" /dev/null
    expect_window "$2" 30 && picture_shows typeplate
}
# unmoved_by_keys TITLE: a second later the window is still there and its picture the same.
unmoved_by_keys() {
    sleep 1
    find_window "$1" || {
        why="the window is gone"
        return 1
    }
    picture_shows typeplate
}
# silent NAME: the run NAME wrote nothing to standard output or error.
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

# typeplate_checks PROGRAM.exe TITLE: the checks of one typeplate configuration.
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
check "Wine, Xvfb and the tools of the checks are installed" tools_are_there
check "the executables, freeglut.dll and the console reader are built" files_are_there
if [ "$failed" -eq 0 ]; then
    check "console subsystem for wirebox, twinball, checkerball; GUI for typeplate" subsystems
    check "a Wine prefix, made headless" prefix_ready
    if [ "$part" = endings ]; then
        endings
    fi
    if [ "$part" = all ] || [ "$part" = others ]; then
        endings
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
    if [ "$part" = all ] || [ "$part" = recorded ]; then
        console_recorded
    fi
fi
finish_checks
