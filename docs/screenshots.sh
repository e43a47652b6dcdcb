#!/usr/bin/env bash
# docs/screenshots.sh [--quick] [--bin DIR] [--stepper FILE] [--out DIR] [PROGRAM...]
# docs/screenshots.sh [--bin DIR] [--stepper FILE] --picture "PROGRAM FILE [ARGUMENT...]"...
# Takes the pictures of the README and the lesson pages from real runs of the programs, on a
# private Xvfb rendered by Mesa's llvmpipe, and writes them to docs/ (or --out DIR):
#   wirebox-keys.png         ten pictures, each after a fixed key sequence, with captions;
#                            wirebox.png the one after X, Y and Z turned 45 degrees each
#   wirebox-panel.txt        the console panel after x, y and z turned 45 degrees each
#   twinball.gif             80 steps of the motion: the window beside its console mirror in
#                            xterm; twinball-red.png after r, twinball-dot.png after b
#   checkerball.gif          80 steps of the motion; checkerball-stretched.png at 600 x 300
#   typeplate-sizes.png      600 x 300 beside 400 x 200; typeplate-buffers.png single beside
#                            double-buffered
#   experiments/NAME.png     for each experiments/NAME.patch: the program as it is beside the
#                            program built from a copy of the tree with the patch applied
# Every picture is taken at a fixed step of the motion, not at a time: docs/stepper.so,
# preloaded into the program, holds its motion at the step the script asks for and tells when
# that step's picture (and console output) is complete. So two runs give the same files.
# --quick takes 4 steps of each animation instead of 80 (the test suite's run); --bin names
# the folder of the programs (build/bin by default, built with the "default" preset and
# LESSON_PICTURES, which builds the stepper, when missing) and --stepper the preloaded library
# (<bin>/../docs/stepper.so). --picture, once or more, takes only that picture of PROGRAM,
# into FILE, as the experiments take theirs: PROGRAM_picture FILE ARGUMENT... below
# (./exercise.sh check takes its pictures so).
#
# Needs: xvfb, xterm, xdotool, x11-apps (xwd), imagemagick, fonts-dejavu-core, procps (ps),
# patch, and what the build needs (the experiments' programs are built in a copy of the tree).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
quick=0 bin="" stepper="" out=$root/docs only=() only_pictures=()
args=("$@")
while [ $# -gt 0 ]; do
    case "$1" in
    --quick) quick=1 ;;
    --bin) bin=$2 && shift ;;
    --stepper) stepper=$2 && shift ;;
    --out) out=$2 && shift ;;
    --picture) only_pictures+=("$2") && shift ;;
    wirebox | twinball | checkerball | typeplate) only+=("$1") ;;
    *) echo "usage: docs/screenshots.sh [--quick] [--bin DIR] [--stepper FILE] [--out DIR] [program...]" >&2 &&
        echo "       docs/screenshots.sh [--bin DIR] [--stepper FILE] --picture \"PROGRAM FILE [ARGUMENT...]\"..." >&2 &&
        exit 2 ;;
    esac
    shift
done
if [ -z "$bin" ]; then
    bin=$root/build/bin
    if [ ! -x "$bin/typeplate-double" ] || [ ! -f "$root/build/docs/stepper.so" ]; then
        (cd "$root" && cmake --preset default -DLESSON_PICTURES=ON >/dev/null &&
            cmake --build --preset default -j"$(nproc)")
    fi
fi
bin=$(cd "$bin" && pwd)
stepper=$(cd "$(dirname "${stepper:-$bin/../docs/stepper.so}")" && pwd)/$(basename "${stepper:-stepper.so}")
mkdir -p "$out"
out=$(cd "$out" && pwd)
if [ -z "${SCREENSHOTS_UNDER_DISPLAY:-}" ]; then
    SCREENSHOTS_UNDER_DISPLAY=1 exec "$root/tests/support/with-display" "$0" "${args[@]}"
fi

steps=80 # one sideways period: 0.2 a step from the centre to +4, to -4 and back
[ "$quick" = 1 ] && steps=4
export LC_ALL=C.UTF-8
work=$(mktemp -d /tmp/screenshots.XXXXXX)
started=()
cleanup() {
    for pid in "${started[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
# LD_PRELOAD splits its list at blanks: the stepper is preloaded from here, whatever the path
# of the tree.
cp "$stepper" "$work/stepper.so"
stepper=$work/stepper.so

# PNG files without the time stamps ImageMagick writes into them.
png=(-strip -depth 8 -define png:exclude-chunks=date,time)
background='#202020'

# The title as an anchored pattern for xdotool search.
pattern() {
    printf '^%s$' "$(printf '%s' "$1" | sed 's/[][()^$.*+?{}|\\]/\\&/g')"
}

# window TITLE: the id of the window with that title, once it is mapped.
window() {
    local id="" end=$((SECONDS + 30))
    while [ "$SECONDS" -lt "$end" ]; do
        id=$(xdotool search --onlyvisible --name "$(pattern "$1")" 2>/dev/null | head -n 1) || true
        [ -n "$id" ] && echo "$id" && return 0
        sleep 0.02
    done
    echo "screenshots.sh: no window '$1' after 30 s" >&2
    exit 1
}

# launch NAME COMMAND...: COMMAND under the stepper, its motion held at step 0; what it
# writes goes to $work/NAME/stdout. With $clock_ms set, docs/experiments/clock.cpp is
# preloaded too: GLUT's clock then moves on by that many milliseconds at every reading.
launch() {
    local name=$1
    shift
    mkdir -p "$work/$name"
    rm -f "$work/$name/status" # a status left by an earlier run of the program is no answer
    echo 0 >"$work/$name/target"
    if [ -n "${clock_ms:-}" ] && [ ! -s "$work/clock.so" ]; then
        "${CXX:-c++}" -std=c++17 -O1 -shared -fPIC -o "$work/clock.so" \
            "$root/docs/experiments/clock.cpp" -ldl
    fi
    STEPPER_DIR=$work/$name LD_PRELOAD="$stepper${clock_ms:+ $work/clock.so}" CLOCK_MS=${clock_ms:-} "$@" \
        </dev/null >"$work/$name/stdout" 2>"$work/$name/stderr" &
    started+=($!)
    pid=$!
}

# finish PID: the program ended by its pid; whatever it said on stderr stays in $work.
finish() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# await NAME CONDITION: waits until the status the stepper writes for NAME meets CONDITION,
# a shell test over $steps_done $shown $pictures $keys $width $height.
await() {
    local end=$((SECONDS + 60))
    while [ "$SECONDS" -lt "$end" ]; do
        if [ -s "$work/$1/status" ] &&
            read -r steps_done shown pictures keys width height <"$work/$1/status" &&
            eval "$2"; then
            return 0
        fi
        sleep 0.02
    done
    echo "screenshots.sh: $1: not '$2' after 60 s; status: $(cat "$work/$1/status" 2>/dev/null)" >&2
    exit 1
}

# step NAME N: lets the motion run to step N and waits until that step's picture is shown.
step() {
    echo "$2" >"$work/$1/target.new"
    mv "$work/$1/target.new" "$work/$1/target"
    await "$1" "[ \$steps_done -eq $2 ] && [ \$shown -eq $2 ]"
}

# grab ID FILE: the window's picture as PNG.
grab() {
    xwd -silent -id "$1" | convert xwd:- "${png[@]}" "$2"
}

# grab_settled ID FILE: the window's picture once two grabs 40 ms apart agree (a terminal
# draws what it has read a moment later).
grab_settled() {
    local end=$((SECONDS + 10))
    xwd -silent -id "$1" >"$work/settle.0"
    while [ "$SECONDS" -lt "$end" ]; do
        sleep 0.04
        xwd -silent -id "$1" >"$work/settle.1"
        if cmp -s "$work/settle.0" "$work/settle.1"; then
            convert xwd:"$work/settle.1" "${png[@]}" "$2"
            return 0
        fi
        mv "$work/settle.1" "$work/settle.0"
    done
    echo "screenshots.sh: the picture of window $1 did not settle in 10 s" >&2
    exit 1
}

# caption FILE TEXT: TEXT (one or two lines) under the picture in FILE.
caption() {
    local width
    width=$(identify -format '%w' "$1")
    convert "$1" \( -size "${width}x40" -background "$background" -fill '#e8e8e8' \
        -font DejaVu-Sans -pointsize 13 -gravity center label:"$2" \) -append "${png[@]}" "$1"
}

# beside OUT FILE...: the pictures side by side, top-aligned, 12 pixels apart.
beside() {
    local result=$1 parts=() file
    shift
    for file in "$@"; do
        [ ${#parts[@]} -gt 0 ] && parts+=(-size 12x1 "xc:$background")
        parts+=("$file")
    done
    convert -background "$background" -gravity north "${parts[@]}" +append "${png[@]}" "$result"
}

# send ID KEY...: keys sent to a GLUT window, which takes synthetic events. (For shifted keys
# xdotool asks for the focus and complains while the focus follows the pointer: harmless.)
send() {
    local id=$1
    shift
    xdotool key --window "$id" "$@" 2>&1 | grep -v 'XGetInputFocus returned' >&2 || true
}

# wirebox_picture FILE [SIZE] KEY...: a fresh wirebox, its window resized to SIZE (WxH) if
# given, the keys typed into it, its picture. A key written K*N stands for N presses of K.
wirebox_picture() {
    local file=$1 size="" presses=() key i id drawn
    shift
    if [[ "${1:-}" =~ ^[0-9]+x[0-9]+$ ]]; then
        size=$1
        shift
    fi
    for key in "$@"; do
        if [[ "$key" == ?\** ]]; then
            for ((i = 0; i < ${key#?\*}; i++)); do presses+=("${key%%\**}"); done
        else
            presses+=("$key")
        fi
    done
    launch wirebox "$bin/wirebox" -geometry +20+20
    id=$(window "Vantu goes OpenGL")
    # The first picture is drawn before the window is on the screen; the second once it is.
    await wirebox '[ $pictures -ge 2 ]'
    if [ -n "$size" ]; then
        # wirebox asks GLUT for 300 x 300 after -geometry is read, so the size comes after the
        # start. The resize draws one more picture; the keys wait for it, so that they come
        # after the program has taken the new size.
        drawn=$pictures
        xdotool windowsize --sync "$id" "${size%x*}" "${size#*x}"
        await wirebox "[ \$pictures -gt $drawn ]"
    fi
    if [ ${#presses[@]} -gt 0 ]; then
        send "$id" "${presses[@]}"
        await wirebox "[ \$keys -eq ${#presses[@]} ]"
    fi
    grab "$id" "$file"
    finish "$pid"
}

# wirebox_shot N CAPTION KEY...: wirebox_picture with a caption, for the key strip.
wirebox_shot() {
    local n=$1 text=$2
    shift 2
    wirebox_picture "$work/wirebox-$n.png" "$@"
    caption "$work/wirebox-$n.png" "$text"
}

wirebox() {
    wirebox_shot 01 $'start\n(perspective, eyez = 10)'
    wirebox_shot 02 $'X × 9\n45° about x' 'X*9'
    wirebox_shot 03 $'Y × 9\n45° about y' 'Y*9'
    wirebox_shot 04 $'Z × 9\n45° about z' 'Z*9'
    wirebox_shot 06 $'p\northographic' p
    wirebox_shot 07 $'b\nculling on' b
    wirebox_shot 08 $'b, X × 9, Y × 9\nculling on after turning' b 'X*9' 'Y*9'
    wirebox_shot 09 $'e × 3\neye nearer' e e e
    wirebox_shot 10 $'E × 3\neye farther' E E E
    # Last, so that its panel is the one kept.
    wirebox_shot 05 $'X × 9, Y × 9, Z × 9\nall three' 'X*9' 'Y*9' 'Z*9'
    montage "$work"/wirebox-??.png -tile 5x2 -geometry +4+4 -background "$background" \
        "${png[@]}" "$out/wirebox-keys.png"
    cp "$work/wirebox-05.png" "$out/wirebox.png"
    # The panel as the console shows it after the last key: its lines without the "\r".
    tr -d '\r' <"$work/wirebox/stdout" |
        awk '/^ Press \(keeping/ { panel = "" } { panel = panel $0 "\n" } END { printf "%s", panel }' \
            >"$out/wirebox-panel.txt"
}

# twinball runs in xterm, as a user starts it; its banner waits for a key in the terminal.
twinball() {
    local dir=$work/twinball term console id child i s
    mkdir -p "$dir"
    echo 0 >"$dir/target"
    xterm -T "twinball console" -geometry 49x25+340+20 -fa 'DejaVu Sans Mono' -fs 10 +sb \
        -bg black -fg '#d0d0d0' -xrm 'XTerm*allowTitleOps: false' \
        -xrm 'XTerm*cursorBlink: false' -e env STEPPER_DIR="$dir" STEPPER_TERMINAL_SYNC=1 \
        LD_PRELOAD="$stepper" "$bin/twinball" -geometry 300x300+20+20 2>"$dir/xterm.log" &
    term=$!
    started+=("$term")
    console=$(window "twinball console")
    # The banner's key wait has begun once the program's terminal is in non-canonical mode.
    local end=$((SECONDS + 30))
    for ((;;)); do
        child=$(ps -o pid= --ppid "$term" | tr -d ' ' | head -n 1)
        [ -n "$child" ] && stty -F "/proc/$child/fd/0" -a 2>/dev/null | grep -q -- '-icanon' && break
        [ "$SECONDS" -lt "$end" ] || { echo "screenshots.sh: twinball's key wait did not begin in 30 s" >&2 && exit 1; }
        sleep 0.02
    done
    # xterm takes no synthetic key events: focus it and type through XTEST. The pointer rests
    # on it too, so that the key reaches it even while the focus follows the pointer.
    xdotool mousemove --window "$console" 100 100
    xdotool windowfocus --sync "$console" 2>/dev/null
    xdotool key space
    id=$(window "conHopsel [toggle (r)ed,(c)onsole,(b)all]")
    await twinball '[ $shown -eq 0 ]'
    send "$id" c
    await twinball '[ $keys -eq 1 ]'
    for ((s = 1; s <= steps; s++)); do
        step twinball "$s"
        grab "$id" "$dir/window.png"
        grab_settled "$console" "$dir/console.png"
        beside "$dir/$(printf 'frame-%03d.png' "$s")" "$dir/window.png" "$dir/console.png"
    done
    convert -delay 4 -loop 0 "$dir"/frame-*.png -layers Optimize "$out/twinball.gif"

    send "$id" r
    await twinball '[ $keys -eq 2 ]'
    step twinball $((steps + 1))
    grab "$id" "$dir/window.png"
    grab_settled "$console" "$dir/console.png"
    beside "$out/twinball-red.png" "$dir/window.png" "$dir/console.png"

    send "$id" b
    await twinball '[ $keys -eq 3 ]'
    step twinball $((steps + 2))
    grab "$id" "$dir/window.png"
    grab_settled "$console" "$dir/console.png"
    beside "$out/twinball-dot.png" "$dir/window.png" "$dir/console.png"

    xdotool key --window "$id" Escape 2>/dev/null || true # the window is gone before the key is up
    wait "$term" || true
}

checkerball() {
    local id s
    launch checkerball "$bin/checkerball" -geometry 300x300+20+20
    id=$(window "Hopsel (Original)")
    for ((s = 0; s < steps; s++)); do
        step checkerball "$s"
        grab "$id" "$work/checkerball/$(printf 'frame-%03d.png' "$s")"
    done
    convert -delay 4 -loop 0 "$work"/checkerball/frame-*.png -layers Optimize \
        "$out/checkerball.gif"
    # Held at the last step, the window stretched.
    xdotool windowsize "$id" 600 300
    await checkerball '[ $width -eq 600 ] && [ $height -eq 300 ]'
    grab "$id" "$out/checkerball-stretched.png"
    finish "$pid"
}

typeplate() {
    local id
    launch typeplate "$bin/typeplate" -geometry +20+20
    id=$(window "GLUT bitmap fonts (Single buffered)")
    await typeplate '[ $width -eq 600 ] && [ $height -eq 300 ]'
    grab "$id" "$work/typeplate-600.png"
    xdotool windowsize "$id" 400 200
    await typeplate '[ $width -eq 400 ] && [ $height -eq 200 ]'
    grab "$id" "$work/typeplate-400.png"
    finish "$pid"
    launch typeplate-double "$bin/typeplate-double" -geometry +20+20
    id=$(window "GLUT bitmap fonts (Double buffered)")
    await typeplate-double '[ $width -eq 600 ] && [ $height -eq 300 ]'
    grab "$id" "$work/typeplate-double.png"
    finish "$pid"

    cp "$work/typeplate-600.png" "$work/typeplate-single.png"
    caption "$work/typeplate-600.png" "600 × 300 (the start size)"
    caption "$work/typeplate-400.png" "400 × 200"
    beside "$out/typeplate-sizes.png" "$work/typeplate-600.png" "$work/typeplate-400.png"
    caption "$work/typeplate-single.png" "typeplate (single-buffered)"
    caption "$work/typeplate-double.png" "typeplate-double (double-buffered)"
    beside "$out/typeplate-buffers.png" "$work/typeplate-single.png" "$work/typeplate-double.png"
}

# The experiments of the lesson pages. docs/experiments/NAME.patch is a small change to one
# lesson's source (NAME starts with the program's name); docs/experiments/NAME.png shows the
# program as it is beside the program with the change, both taken the same way. Each entry:
#   NAME|caption of the changed half|how both are taken, in words|<program>_picture's arguments
#   [|milliseconds GLUT's clock moves on at every reading, in both runs]
experiment_table=(
    "wirebox-no-push-pop|no glPushMatrix, glPopMatrix|the start (its 2nd frame)|"
    "wirebox-fill|GL_FILL instead of GL_LINE|X × 9, Y × 9|X*9 Y*9"
    "wirebox-rotation-order|glRotatef for z, y, x|X × 9, Y × 9, Z × 9|X*9 Y*9 Z*9"
    "wirebox-far-plane|far plane through the centre|X × 9, Y × 9|X*9 Y*9"
    "wirebox-cull-front|glCullFace(GL_FRONT)|b, X × 9, Y × 9|b X*9 Y*9"
    "wirebox-reshape|a reshape callback, a centred square|600 × 300|600x300"
    "wirebox-eye-moves|a fixed frustum, the eye moved|e × 39|e*39"
    "twinball-smooth|GL_SMOOTH instead of GL_FLAT|step 0|0"
    "twinball-stripes|LON_STEP 24 instead of 18|step 0|0"
    "twinball-thin-box|glOrtho's z from -1 to 1|step 0|0"
    "twinball-list-kept|r without compiling the list anew|r, then step 1|1 r"
    "twinball-projection|glOrtho on the projection matrix|step 10|10"
    "twinball-by-time|each step scaled by the time it took|step 20, 10 ms a frame|20|10"
    "checkerball-no-culling|no GL_CULL_FACE|step 15|15 300x300"
    "checkerball-front-face|glFrontFace(GL_CW)|step 10|10 300x300"
    "checkerball-depth|a depth buffer and GL_DEPTH_TEST|step 10|10 300x300"
    "checkerball-spin-order|the spin before the quarter turn|step 10|10 300x300"
    "checkerball-aspect|glOrtho widened by width / height|step 10, 600 × 300|10 600x300"
    "checkerball-outward|wound outward, a depth buffer|step 10|10 300x300"
    "typeplate-colour-after-raster|blue right after glRasterPos2f|after a resize and back|"
    "typeplate-colour-first|black at the start of onDisplay, not at its end|after a resize and back|"
    "typeplate-raster-outside|the first line at x = -1.01|after a resize and back|"
    "typeplate-slow-repaint|glFlush and 0.3 s after each line|repaint 2, held after its 2nd glFlush or at its end|hold 2 2"
    "typeplate-centred|the marker centred in pixels|resized to 400 × 200|400x200"
)

# twinball_picture FILE STEP [KEY...]: twinball without a terminal (its key wait ends at the
# end of input), the keys typed into its window at step 0, its window at that step of the
# motion. A key draws nothing itself: its effect shows from the next step's picture on.
twinball_picture() {
    local id
    launch twinball "$bin/twinball" -geometry 300x300+20+20
    id=$(window "conHopsel [toggle (r)ed,(c)onsole,(b)all]")
    await twinball '[ $shown -eq 0 ]'
    if [ $# -gt 2 ]; then
        send "$id" "${@:3}"
        await twinball "[ \$keys -eq $(($# - 2)) ]"
    fi
    step twinball "$2"
    grab "$id" "$1"
    finish "$pid"
}

# checkerball_picture FILE STEP SIZE: checkerball in a window of that size, at that step.
checkerball_picture() {
    local id
    launch checkerball "$bin/checkerball" -geometry "$3+20+20"
    id=$(window "Hopsel (Original)")
    step checkerball "$2"
    await checkerball "[ \$width -eq ${3%x*} ] && [ \$height -eq ${3#*x} ]"
    grab "$id" "$1"
    finish "$pid"
}

# typeplate_picture FILE [SIZE | hold R F]: typeplate at 600 x 300 after it was resized to
# 400 x 200 and back, so that it has repainted at least twice; or from 600 x 300 resized to
# SIZE (WxH); or, with hold, typeplate_held's two pictures.
typeplate_picture() {
    local id
    if [ "${2:-}" = hold ]; then
        typeplate_held "$1" "$3" "$4"
        return
    fi
    launch typeplate "$bin/typeplate" -geometry +20+20
    id=$(window "GLUT bitmap fonts (Single buffered)")
    await typeplate '[ $width -eq 600 ] && [ $height -eq 300 ]'
    if [ $# -gt 1 ]; then
        xdotool windowsize "$id" "${2%x*}" "${2#*x}"
        await typeplate "[ \$width -eq ${2%x*} ] && [ \$height -eq ${2#*x} ]"
    else
        xdotool windowsize "$id" 400 200
        await typeplate '[ $width -eq 400 ] && [ $height -eq 200 ]'
        xdotool windowsize "$id" 600 300
        await typeplate '[ $width -eq 600 ] && [ $height -eq 300 ]'
    fi
    grab "$id" "$1"
    finish "$pid"
}

# typeplate_held FILE R F: typeplate above typeplate-double, each stopped by the stepper
# (STEPPER_HOLD) in its R-th repaint, right after the F-th glFlush of its own or at the
# repaint's end; both pictures are of the same moment of the same repaint.
typeplate_held() {
    local file=$1 program title kind id end parts=()
    for program in typeplate typeplate-double; do
        case $program in
        typeplate) title="GLUT bitmap fonts (Single buffered)" kind=single ;;
        *) title="GLUT bitmap fonts (Double buffered)" kind=double ;;
        esac
        rm -f "$work/$program/held"
        STEPPER_HOLD="$2 $3" launch "$program" "$bin/$program" -geometry +20+20
        id=$(window "$title")
        end=$((SECONDS + 60))
        for ((;;)); do
            [ -s "$work/$program/held" ] && break
            [ "$SECONDS" -lt "$end" ] || { echo "screenshots.sh: $program not held after 60 s" >&2 && exit 1; }
            sleep 0.02
        done
        grab "$id" "$work/$program-held.png"
        finish "$pid"
        caption "$work/$program-held.png" "$program ($kind-buffered)"
        parts+=("$work/$program-held.png")
    done
    convert "${parts[@]}" -append "${png[@]}" "$file"
}

# A copy of the tree (without its build folders) for each program, configured once like the
# default build; the patches of the program's experiments are applied to it one after another,
# each built and taken back. The copies are made and built side by side, one per program. The
# first copy builds the stepper too, which the programs built from the copies run with.
copy_tree() {
    mkdir -p "$1"
    find "$root" -mindepth 1 -maxdepth 1 ! -name 'build*' ! -name .git -exec cp -R {} "$1/" \;
}

# build_experiments_of PROGRAM [stepper]: each of its experiments' programs, built in the
# program's copy of the tree into $work/NAME/.
build_experiments_of() {
    local program=$1 copy=$work/trees/$1 entry name targets=("$1")
    [ "$1" != typeplate ] || targets+=(typeplate_double) # typeplate_held runs it too
    [ -z "${2:-}" ] || targets+=(stepper)
    copy_tree "$copy"
    (cd "$copy" && cmake --preset default -DLESSON_PICTURES=ON) || return 1
    [ -z "${2:-}" ] || cmake --build "$copy/build" --target stepper || return 1
    for entry in "${experiment_table[@]}"; do
        name=${entry%%|*}
        [ "${name%%-*}" = "$program" ] || continue
        echo "screenshots.sh: building $name"
        if ! patch -d "$copy" -p1 --fuzz=0 --quiet --no-backup-if-mismatch --reject-file=- \
            <"$root/docs/experiments/$name.patch"; then
            echo "screenshots.sh: docs/experiments/$name.patch does not apply"
            return 1
        fi
        cmake --build "$copy/build" --target "${targets[@]}" -j2 || {
            echo "screenshots.sh: $program with docs/experiments/$name.patch did not build"
            return 1
        }
        patch -d "$copy" -p1 --reverse --quiet <"$root/docs/experiments/$name.patch"
        mkdir -p "$work/$name"
        cp "$copy/build/bin/$program"* "$work/$name/"
    done
}

# build_experiments PROGRAM...: the experiments' programs of each, the programs side by side;
# each one's output in its log, shown if it fails.
build_experiments() {
    local program failed=0 first=stepper
    echo "screenshots.sh: building the experiments' programs of $*, side by side"
    for program in "$@"; do
        { build_experiments_of "$program" $first >"$work/$program-build.log" 2>&1 &&
            echo 0 || echo 1; } >"$work/$program-build.status" &
        first=""
    done
    wait
    for program in "$@"; do
        [ "$(cat "$work/$program-build.status")" = 0 ] && continue
        cat "$work/$program-build.log" >&2
        failed=1
    done
    [ "$failed" = 0 ] || exit 1
    tree=$work/trees/$1
}

# with_programs BIN STEPPER COMMAND...: COMMAND, launching the programs of BIN with STEPPER.
with_programs() {
    local bin=$1 stepper=$2
    shift 2
    "$@"
}

# experiments PROGRAM: each of the program's experiments: its picture, taken with the program
# built from its patched copy, beside the unchanged program's. The unchanged program's picture
# is taken once for each way of taking it and kept for the experiments that take it the same
# way.
experiments() {
    local entry name change how arguments clock_ms words=() changed unchanged
    for entry in "${experiment_table[@]}"; do
        IFS='|' read -r name change how arguments clock_ms <<<"$entry"
        [ "${name%%-*}" = "$1" ] || continue
        changed=$work/$name
        read -r -a words <<<"$arguments"
        unchanged=$work/unchanged-$1-$(printf '%s|%s' "$arguments" "$clock_ms" | md5sum | cut -c1-12).png
        [ -s "$unchanged" ] || "$1_picture" "$unchanged" "${words[@]}"
        cp "$unchanged" "$work/unchanged.png"
        with_programs "$changed" "$tree/build/docs/stepper.so" "$1_picture" "$work/changed.png" "${words[@]}"
        caption "$work/unchanged.png" "as it is"$'\n'"$how"
        caption "$work/changed.png" "$change"$'\n'"$how"
        mkdir -p "$out/experiments"
        beside "$out/experiments/$name.png" "$work/unchanged.png" "$work/changed.png"
    done
}

for entry in "${only_pictures[@]}"; do
    read -r -a words <<<"$entry"
    case "${words[0]:-}" in
    wirebox | twinball | checkerball | typeplate) "${words[0]}_picture" "${words[@]:1}" ;;
    *) echo "screenshots.sh: --picture takes a program's name first, not '$entry'" >&2 && exit 2 ;;
    esac
done
[ ${#only_pictures[@]} -gt 0 ] && exit 0

[ ${#only[@]} -eq 0 ] && only=(wirebox twinball checkerball typeplate)
build_experiments "${only[@]}"
for program in "${only[@]}"; do
    echo "screenshots.sh: $program's pictures"
    "$program"
    experiments "$program"
done
