#!/usr/bin/env bash
# tests/windows/pty-check.sh [BUILD_DIR]
# twinball and wirebox in Wine's pseudoconsole (CreatePseudoConsole), as Windows Terminal runs
# them: ptyhost.c makes the pseudoconsole of 80 x 30, writes two earlier lines into it and
# starts the program there; it records everything the pseudoconsole sends its terminal, and
# replay.py feeds that to a terminal emulator (pyte) read by read and judges every state. Keys
# go into the pseudoconsole through ptyhost's own console, in tmux (k at the banner), Ctrl+C
# through ptyhost (GenerateConsoleCtrlEvent in the pseudoconsole), and into the program's
# window with xdotool (c, the panel keys, ESC).
# Wine's pseudoconsole is not told from its other consoles (it has no pseudoconsole window of
# its own), so the programs of BUILD_DIR/bin draw on a screen buffer of their own there, as in
# conhost; the programs of BUILD_DIR/sequences/bin, built for these checks alone, take the
# sequence route that a pseudoconsole gets on Windows. Wine's pseudoconsole hands the program's
# sequences through to the terminal as they were written.
# Prints PASS or FAIL for each check; ends with "N passed, N failed" and exits 1 if any failed.
set -u
. "$(dirname "$0")/checklib.sh"
start_checks "$@"
host=$build/check/ptyhost.exe
twinball_title="conHopsel [toggle (r)ed,(c)onsole,(b)all]"
wirebox_title="Vantu goes OpenGL"

tools_and_builds() {
    local missing=()
    for file in "$host" "$bin/twinball.exe" "$build/sequences/bin/twinball.exe" \
        "$build/sequences/bin/wirebox.exe" "$build/sequences/bin/freeglut.dll"; do
        [ -f "$file" ] || missing+=("$file")
    done
    why="missing: ${missing[*]} (tests/windows/build.sh makes them)"
    [ ${#missing[@]} -eq 0 ]
}

# pty_start NAME PROGRAM.exe: the program in a pseudoconsole, ptyhost in tmux.
pty_start() {
    local name=$1 program=$2
    rm -f "$work/$name.after" "$work/$name.record"
    printf "an earlier line of the user's\nand a second one\n" >"$work/earlier"
    "${tmux[@]}" new-session -d -s "$name" -x 80 -y 30 \
        "wine '$host' '$(windows_path "$work/$name.record")' '$(windows_path "$work/$name.after")' \
'$(windows_path "$work/earlier")' 80 30 '$(windows_path "$program")' 2>'$work/$name.stderr'"
}

recorded_something() {
    [ -s "$work/$1.record" ] && [ "$(wc -l <"$work/$1.record")" -gt 1 ]
}

pty_ended() {
    if ! wait_for 15 status_written "$work/$1.after"; then
        why="still running 15 s after the way out"
        return 1
    fi
    local status
    status=$(head -n 1 "$work/$1.after")
    [ "$2" != esc ] || [ "$status" = "status 0x0" ] || why="expected status 0x0, saw $status"
    [ "$2" != esc ] || [ "$status" = "status 0x0" ]
}

# modes_as_before NAME: the console's input and output modes and its cursor after the program
# as they were before it.
modes_as_before() {
    local before after
    before=$(sed -n 's/^before //p' "$work/$1.after")
    after=$(sed -n 's/^after //p' "$work/$1.after")
    why="$(head -n 1 "$work/$1.after"); before: $before; after: $after"
    [ -n "$before" ] && [ "$before" = "$after" ]
}

# way_out NAME HOW: ESC or the window closed (Alt+F4, which Wine turns into WM_CLOSE) in the
# program's window, or Ctrl+C into the pseudoconsole, again if the program runs on (Wine now and
# then never runs the control handler's thread).
way_out() {
    case $2 in
    esc) key Escape ;;
    close) key alt+F4 ;;
    ctrl-c)
        # ptyhost sends it to the processes of the pseudoconsole (see tests/windows/ptyhost.c).
        touch "$work/$1.after.ctrl-c"
        wait_for 3 status_written "$work/$1.after" || touch "$work/$1.after.ctrl-c"
        ;;
    esac
}

replayed() {
    /usr/bin/python3 "$here/replay.py" "$@" >"$work/replay.txt" 2>&1
    local result=$?
    sed 's/^/    /' "$work/replay.txt"
    [ $result -eq 0 ] || why="see above"
    return $result
}

# twinball_in_pty LABEL FOLDER HOW: the mirror for three seconds, then ESC or Ctrl+C.
twinball_in_pty() {
    local label=$1 folder=$2 how=$3 name=twinball-$1-$3
    pty_start "$name" "$folder/twinball.exe"
    check "twinball ($label, $how): the pseudoconsole sends the banner" \
        wait_for 30 recorded_something "$name"
    "${tmux[@]}" send-keys -t "$name" k
    check "twinball ($label, $how): the window opens" expect_window "$twinball_title" 15
    key c
    sleep 3
    way_out "$name" "$how"
    check "twinball ($label, $how): it ends" pty_ended "$name" "$how"
    check "twinball ($label, $how): every state of the mirror whole, no cursor, 25 to 31 a second; then the earlier lines alone" \
        replayed twinball "$work/$name.record" 80 30 "$work/earlier"
    check "twinball ($label, $how): the console's modes and cursor as before" modes_as_before "$name"
    end_programs
}

wirebox_panel_of() { # PROJECTION CULLING: the start panel with these two values
    sed -e "s|Persp.(ON)/Orth.|$1|" -e "s|Culling (OFF)|Culling $2|" "$data/wirebox-panel-start.txt"
}

# wirebox_in_pty LABEL FOLDER HOW: p and b, then the way out: every state one of the three
# panels, then the earlier lines and the last panel.
wirebox_in_pty() {
    local label=$1 folder=$2 how=$3 name=wirebox-$1-$3
    wirebox_panel_of "Persp.(ON)/Orth." "(OFF)" >"$work/$name.panel0"
    wirebox_panel_of "Persp./Orth.(ON)" "(OFF)" >"$work/$name.panel1"
    wirebox_panel_of "Persp./Orth.(ON)" "(ON)" >"$work/$name.panel2"
    pty_start "$name" "$folder/wirebox.exe"
    check "wirebox ($label, $how): the window opens" expect_window "$wirebox_title" 30
    sleep 1
    key p
    sleep 1
    key b
    sleep 1
    way_out "$name" "$how"
    check "wirebox ($label, $how): it ends" pty_ended "$name" "$how"
    check "wirebox ($label, $how): every state a whole panel, in the keys' order; then the earlier lines and the last panel" \
        replayed wirebox "$work/$name.record" 80 30 "$work/earlier" "$work/$name.panel0" \
        "$work/$name.panel1" "$work/$name.panel2"
    check "wirebox ($label, $how): the console's modes and cursor as before" modes_as_before "$name"
    end_programs
}

echo "Wine pseudoconsole checks of $build ($(wine --version), display $DISPLAY)"
check "the pseudoconsole host and the programs are built" tools_and_builds
if [ "$failed" -eq 0 ]; then
    check "a Wine prefix, made headless" prefix_ready
    for how in esc ctrl-c close; do
        twinball_in_pty sequences "$build/sequences/bin" "$how"
        wirebox_in_pty sequences "$build/sequences/bin" "$how"
    done
    # The programs as shipped: the screen-buffer route, which Wine's pseudoconsole turns into
    # sequences of its own.
    twinball_in_pty "screen buffer" "$bin" esc
    wirebox_in_pty "screen buffer" "$bin" esc
fi
finish_checks
