#!/usr/bin/env bash
# ./exercise.sh list | task NAME | start NAME | check NAME | solution NAME | resume NAME |
#               lesson NAME
# The lessons' exercises (docs/exercises.md has their tasks):
#   list            every exercise: its difficulty, whether it asks for new code, and which
#                   you have started and done
#   task NAME       what to write
#   start NAME      the exercise's file becomes its starting point: for a warm-up, the lesson's
#                   code for it taken out; for new code, the lesson as it is. Whatever the file
#                   held is kept first, in exercise-work/ (resume puts it back)
#   check NAME      builds the tree as it is in build-exercise/ and runs the exercise's check:
#                   what the program draws, compared with the lesson's or the solution's
#   solution NAME   the solution, as a change to the starting point (patch -p1 takes it)
#   resume NAME     your own code for NAME back, as start kept it
#   lesson NAME     the lesson's source back in NAME's file (your code kept, as by start)
# For the lessons' maintainer: ./exercise.sh references [NAME...] records what the lessons
# (and, for the new-code exercises, their solutions) draw, into exercises/references/.
#
# The same check without this script: build the target check-NAME (an IDE lists them all),
# or run build-exercise/exercises/exercise_LESSON check NAME.
set -eu
root=$(cd "$(dirname "$0")" && pwd)
table=$root/exercises/exercises.txt
work=$root/exercise-work
build=$root/build-exercise
# The way to call this script again, and patch as it applies a change to the tree, as they
# would work from the folder the user is in.
if [ "$(pwd)" = "$root" ]; then
    me=./exercise.sh
    patcher="patch -p1"
else
    me=$root/exercise.sh
    patcher="patch -d $root -p1"
    case "$root" in *\ *) me="\"$me\"" patcher="patch -d \"$root\" -p1" ;; esac
fi

fail() {
    echo "exercise.sh: $*" >&2
    exit 1
}

usage() {
    echo "usage: $me list | task NAME | start NAME | check NAME | solution NAME | resume NAME" \
        "| lesson NAME" >&2
    exit 2
}

# The table's rows: NAME | LESSON | FILE | DIFFICULTY | KIND | PICTURES
rows() {
    grep '^[a-z]' "$table" | sed 's/ *| */|/g'
}

# find_exercise NAME: sets name, lesson, file, stars and kind.
find_exercise() {
    local row
    row=$(rows | grep "^$1|" || true)
    [ -n "$row" ] || fail "no exercise '$1' ($me list names them)"
    IFS='|' read -r name lesson file stars kind _ <<<"$row"
    starting=$root/exercises/starting-points/$name.patch
    solved=$root/exercises/solutions/$name.patch
}

# Which exercise a file holds now, as start left it: exercise-work/current/<file with _ for />.
current_file() {
    echo "$work/current/$(echo "$1" | tr / _)"
}

# The lesson's own source of FILE, kept by the first start that changed it.
lesson_copy() {
    echo "$work/lesson/$1"
}

# keep_lesson FILE: keeps the lesson's source of FILE before anything changes it. The file is
# the lesson's when git says it is unchanged since its last commit and no exercise holds it.
keep_lesson() {
    local copy
    copy=$(lesson_copy "$1")
    [ -f "$copy" ] && return 0
    if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1 &&
        git -C "$root" diff --quiet HEAD -- "$1"; then
        mkdir -p "$(dirname "$copy")"
        git -C "$root" show "HEAD:$1" >"$copy"
        return 0
    fi
    fail "$1 has changes that are not the lesson's, and no copy of the lesson was kept:" \
        "commit or set aside your changes (git stash), then start again"
}

# keep_work FILE: what FILE holds now, kept as exercise-work/<exercise it holds>/<file name>;
# nothing when it is the lesson's source or an untouched starting point.
keep_work() {
    local holder="" kept
    [ -f "$(current_file "$1")" ] && holder=$(cat "$(current_file "$1")")
    cmp -s "$root/$1" "$(lesson_copy "$1")" && return 0
    if [ -n "$holder" ] && [ -f "$work/start/$holder" ] && cmp -s "$root/$1" "$work/start/$holder"; then
        return 0
    fi
    kept=$work/${holder:-yours}/$(basename "$1")
    mkdir -p "$(dirname "$kept")"
    cp "$root/$1" "$kept"
    echo "Your code in $1 is kept in ${kept#"$root"/}${holder:+ ($me resume $holder puts it back)}."
}

task() {
    awk -v heading="### $1" '
        $0 == heading { on = 1; next }
        on && /^##/ { exit }
        on { print }' "$root/docs/exercises.md"
}

list() {
    local n l f s k p held state
    printf '%-22s %-4s %-8s %s\n' exercise "" kind state
    while IFS='|' read -r n l f s k p; do
        state=""
        held=$(current_file "$f")
        [ -f "$held" ] && [ "$(cat "$held")" = "$n" ] && state="started"
        [ -f "$build/exercise-check/$n.done" ] && state="${state:+$state, }done"
        printf '%-22s %-4s %-8s %s\n' "$n" "$s" "$k" "$state"
    done < <(rows)
}

start() {
    find_exercise "$1"
    keep_lesson "$file"
    keep_work "$file"
    cp "$(lesson_copy "$file")" "$root/$file"
    if [ -f "$starting" ]; then
        patch -d "$root" -p1 -s <"$starting" || fail "the starting point of $name does not apply"
    fi
    mkdir -p "$work/current" "$work/start"
    echo "$name" >"$(current_file "$file")"
    cp "$root/$file" "$work/start/$name"
    if [ "$kind" = new ]; then
        echo "$file is the lesson as it is: $name adds to it."
    else
        echo "$file is the starting point of $name now."
    fi
    task "$name"
    echo "When it is written: $me check $name"
}

resume() {
    find_exercise "$1"
    [ -f "$work/$name/$(basename "$file")" ] || fail "no code of yours kept for $name"
    keep_lesson "$file"
    keep_work "$file"
    cp "$work/$name/$(basename "$file")" "$root/$file"
    mkdir -p "$work/current"
    echo "$name" >"$(current_file "$file")"
    echo "$file holds your code for $name again."
}

lesson() {
    find_exercise "$1"
    keep_lesson "$file"
    keep_work "$file"
    cp "$(lesson_copy "$file")" "$root/$file"
    rm -f "$(current_file "$file")"
    echo "$file is the lesson's source again."
}

# solution NAME: a warm-up's is its starting point read backwards; a new exercise's is apart.
solution() {
    find_exercise "$1"
    if [ "$kind" = new ]; then
        echo "The solution of $name, as a change to the lesson's $file"
        echo "($me solution $name | $patcher applies it to the lesson's source):"
        echo
        cat "$solved"
        return 0
    fi
    echo "The lesson's own code for $name in $file, as a change to the starting point"
    echo "($me solution $name | $patcher makes the starting point the lesson again):"
    echo
    awk '
        function flush(i) {
            for (i = 0; i < added; i++) print "-" substr(plus[i], 2)
            for (i = 0; i < removed; i++) print "+" substr(minus[i], 2)
            added = removed = 0
        }
        /^diff / { flush(); body = 0; print; next }
        !body && /^(---|\+\+\+) / { print; next }
        /^@@ / {
            flush(); body = 1
            rest = $0; sub(/^@@ [^ ]+ [^ ]+ @@/, "", rest)
            print "@@ -" substr($3, 2) " +" substr($2, 2) " @@" rest
            next
        }
        body && /^-/ { minus[removed++] = $0; next }
        body && /^\+/ { plus[added++] = $0; next }
        { flush(); print }
        END { flush() }' "$starting"
}

# need COMMAND WHY WORDS...: stops with the package to install, for each system, when COMMAND
# is missing.
need() {
    local command=$1 why=$2
    shift 2
    command -v "$command" >/dev/null || fail "$command is missing, $why. Install it: $*"
}

# build_checker LESSON: the tree as it is, built in build-exercise/ (Release, no tests); on an
# error, the compiler's first error lines.
build_checker() {
    local log=$build/build.log
    need cmake "which builds the checker" "./run.sh installs it on Linux (Debian's package" \
        "cmake); on a Mac, as docs/macos.md says"
    mkdir -p "$build"
    # Ninja, where it is there and no generator is asked for (CMAKE_GENERATOR), finds in a few
    # milliseconds that nothing is to be built; make's CMake rules take a second of processor
    # time to find it.
    local generator=()
    [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null && generator=(-G Ninja)
    if [ ! -f "$build/CMakeCache.txt" ] &&
        ! cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
            -DBUILD_TESTING=OFF >"$log" 2>&1; then
        cat "$log" >&2
        fail "build-exercise/ did not configure"
    fi
    if ! cmake --build "$build" --target "exercise_$1" \
        -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(getconf _NPROCESSORS_ONLN)}" >"$log" 2>&1; then
        echo "$name: does not build. The compiler's first errors:"
        if grep -q -E ':[0-9]+(:[0-9]+)?: (fatal )?error|undefined reference' "$log"; then
            grep -m 3 -E ':[0-9]+(:[0-9]+)?: (fatal )?error|undefined reference' "$log" |
                sed "s|^$root/||"
        else
            tail -n 20 "$log"
        fi
        echo "(all of it: build-exercise/build.log)"
        exit 1
    fi
}

# with_display COMMAND...: COMMAND on the user's display, or on Linux without one on a private
# Xvfb. The user's GL settings (GALLIUM_DRIVER, LIBGL_ALWAYS_SOFTWARE) are left as they are.
xvfb_pid=""
scratch=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    [ -n "$scratch" ] && rm -rf "$scratch"
    return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM
with_display() {
    if [ -n "${DISPLAY:-}" ] || [ "$(uname -s)" != Linux ]; then
        "$@"
        return
    fi
    need Xvfb "which gives the checker a display where there is none" "on Debian and Ubuntu:" \
        "sudo apt-get install xvfb; on Fedora and openSUSE: xorg-x11-server-Xvfb; on Arch:" \
        "xorg-server-xvfb. Or check on a desktop, where the display is there"
    scratch=${scratch:-$(mktemp -d "${TMPDIR:-/tmp}/exercise.XXXXXX")}
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" \
        >"$scratch/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local waited=0
    until [ -s "$scratch/display" ]; do
        kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start: $(cat "$scratch/xvfb.log")"
        [ $waited -ge 100 ] && fail "Xvfb gave no display in 10 seconds"
        sleep 0.1
        waited=$((waited + 1))
    done
    DISPLAY=":$(head -n 1 "$scratch/display")" "$@"
}

# next_exercise: the first exercise after NAME in the table that is not done, else the first
# before it; nothing when every other one is done.
next_exercise() {
    local n rest after="" before=""
    while IFS='|' read -r n rest; do
        if [ "$n" = "$name" ]; then
            after=1
        elif [ ! -f "$build/exercise-check/$n.done" ]; then
            [ -n "$after" ] && echo "$n" && return 0
            [ -n "$before" ] || before=$n
        fi
    done < <(rows)
    echo "$before"
}

check() {
    local status=0 next
    find_exercise "$1"
    build_checker "$lesson"
    with_display "$build/exercises/exercise_$lesson" check "$name" || status=$?
    [ $status -eq 0 ] || return $status
    # A warm-up checked before it was started is the lesson checked against itself.
    local held
    held=$(cat "$(current_file "$file")" 2>/dev/null || true)
    if [ "$held" != "$name" ] && [ -f "$starting" ] &&
        patch -d "$root" -p1 -s -f --dry-run <"$starting" >/dev/null 2>&1; then
        rm -f "$build/exercise-check/$name.done"
        echo "That is the lesson's own code, not yet an exercise: $me start $name takes it out."
        return 0
    fi
    next=$(next_exercise)
    if [ -n "$next" ]; then
        echo "Next: $me start $next"
    else
        echo "Every exercise is done."
    fi
}

# references [NAME...]: what the lessons draw, or with a new exercise's solution applied, into
# exercises/references/NAME-N.txt. The lessons' sources must be as committed.
references() {
    local names=("$@") each n
    [ ${#names[@]} -gt 0 ] || read -r -a names <<<"$(rows | cut -d'|' -f1 | tr '\n' ' ')"
    for each in "${names[@]}"; do
        find_exercise "$each"
        git -C "$root" diff --quiet HEAD -- "$file" ||
            fail "$file has changes: the references are the lessons' pictures as committed"
        [ "$kind" != new ] || patch -d "$root" -p1 -s <"$solved"
        status=0
        build_checker "$lesson" || status=$?
        scratch=${scratch:-$(mktemp -d "${TMPDIR:-/tmp}/exercise.XXXXXX")}
        with_display "$build/exercises/exercise_$lesson" record "$name" "$scratch/$name" ||
            status=$?
        [ "$kind" != new ] || git -C "$root" checkout -q -- "$file"
        [ $status -eq 0 ] || fail "$name: no pictures"
        rm -f "$root/exercises/references/$name"-[0-9]*.txt
        for n in "$scratch/$name/$name"-[0-9]*.txt; do
            cp "$n" "$root/exercises/references/"
        done
        echo "exercises/references/$name-*.txt"
    done
}

# One command at a time in build-exercise/, where flock(1) is there to say so.
locked() {
    mkdir -p "$build"
    if command -v flock >/dev/null; then
        exec 9>"$build/.exercise-lock"
        flock -n 9 || fail "another ./exercise.sh is building or checking in build-exercise/:" \
            "wait for it to finish"
    fi
    "$@"
}

[ $# -ge 1 ] || usage
case "$1" in
list) [ $# -eq 1 ] || usage && list ;;
task) [ $# -eq 2 ] || usage && find_exercise "$2" && task "$name" ;;
start | solution | resume | lesson) [ $# -eq 2 ] || usage && "$1" "$2" ;;
check) [ $# -eq 2 ] || usage && locked check "$2" ;;
references) shift && locked references "$@" ;;
*) usage ;;
esac
