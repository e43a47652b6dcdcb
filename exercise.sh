#!/usr/bin/env bash
# ./exercise.sh list | task NAME | start NAME | check NAME | solution NAME |
#               resume NAME [--list | TIME] | lesson NAME
# The lessons' exercises (docs/exercises.md has their tasks):
#   list            every exercise: its difficulty, whether it asks for new code, and which
#                   you have started and done (done: its latest check was right)
#   task NAME       what to write
#   start NAME      the exercise's file becomes its starting point: for a warm-up, the lesson's
#                   code for it taken out; for new code, the lesson as it is. Whatever the file
#                   held is kept first, in exercise-work/history/ (resume puts it back)
#   check NAME      builds the tree as it is in build-exercise/ and runs the exercise's check:
#                   what the program draws, compared with the lesson's or the solution's
#   solution NAME   the solution, as a change to the starting point (patch -p1 takes it)
#   resume NAME     your newest code for NAME back; --list shows all that is kept for NAME,
#                   and resume NAME TIME puts back the one kept at TIME
#   lesson NAME     the lesson's source back in NAME's file (your code kept, as by start)
# For the teacher: ./exercise.sh handin FOLDER (a student's code, for grading), grade --pack DIR
# SUBMISSION... (a class, each in a sandbox) and classroom --pack DIR: exercises/grade.sh.
# For the lessons' maintainer: ./exercise.sh references [NAME...] records what the lessons
# (and, for the new-code exercises, their solutions) draw, into exercises/references/.
#
# The same check without this script: build the target check-NAME (an IDE lists them all),
# or run build-exercise/exercises/exercise_LESSON check NAME.
#
# The work folder, exercise-work/, written by start, resume and lesson alone:
#   current/F        the exercise that file F (its path, / as _) holds, as start or resume
#                    left it; removed by lesson
#   history/E/T-B    what a file named B held when start, resume or lesson replaced it, kept
#                    at time T (UTC, YYYYMMDD-HHMMSS, then .02, .03 within one second), under
#                    the exercise E it held, or "yours" when it held none. An entry is never
#                    overwritten nor removed; resume takes the newest by name.
#   lessons/BLOB     a lesson's source, kept only where the repository lacks its blob (a zip
#                    or shallow copy), from the file when it was that blob
# The lesson's source is the git blob that the starting points and the solutions were made
# from (the "index" lines of their patches); a starting point is that blob with the
# exercise's patch applied in a scratch folder, then copied in. A file that holds the lesson's
# source or an untouched starting point is replaced without an entry.
set -eu
root=$(cd "$(dirname "$0")" && pwd)
# The pack of exercises: its table, starting points, solutions and references. The lessons'
# own, whose tasks are in docs/exercises.md.
pack=$root/exercises
table=$pack/exercises.txt
tasks=$root/docs/exercises.md
work=$root/exercise-work
history=$work/history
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
    echo "usage: $me list | task NAME | start NAME | check NAME | solution NAME |" \
        "resume NAME [--list | TIME] | lesson NAME |" \
        "handin [--pack DIR] FOLDER | grade [--pack DIR] [--out FOLDER] [--jobs N] SUBMISSION... |" \
        "classroom [--pack DIR]" >&2
    exit 2
}

# The table's rows: NAME | LESSON | FILE | DIFFICULTY | KIND | PICTURES
rows() {
    grep '^[a-z]' "$table" | sed 's/ *| */|/g'
}

# find_exercise NAME: sets name, lesson, file, stars and kind, of the row named NAME exactly.
find_exercise() {
    local row
    row=$(rows | wanted=$1 awk -F'|' '$1 == ENVIRON["wanted"]')
    [ -n "$row" ] || fail "no exercise '$1' ($me list names them)"
    IFS='|' read -r name lesson file stars kind _ <<<"$row"
    starting=$pack/starting-points/$name.patch
    solved=$pack/solutions/$name.patch
}

# Which exercise a file holds now, as start left it: exercise-work/current/<file with _ for />.
current_file() {
    echo "$work/current/$(echo "$1" | tr / _)"
}

# holder FILE: the exercise FILE holds, as start or resume left it; nothing when it holds none
# (or one the table no longer has).
holder() {
    local held
    held=$(cat "$(current_file "$1")" 2>/dev/null || true)
    [ -n "$held" ] && rows | held=$held awk -F'|' '$1 == ENVIRON["held"] { found = 1 }
        END { exit !found }' && echo "$held"
    return 0
}

# A scratch folder of this run, removed at its end.
scratch=""
scratch_dir() {
    scratch=${scratch:-$(mktemp -d "${TMPDIR:-/tmp}/exercise.XXXXXX")}
}

# lesson_blob FILE: the git blob of FILE's lesson, as the patches' "index" lines name it.
lesson_blob() {
    f=$1 awk '
        /^diff / { on = ($3 == "a/" ENVIRON["f"]) }
        on && /^index / { sub(/\.\..*/, "", $2); print $2; exit }' \
        "$pack"/starting-points/*.patch "$pack"/solutions/*.patch \
        2>/dev/null || true
}

# is_blob FILE BLOB: whether FILE's git hash starts with BLOB.
is_blob() {
    local sum
    sum=$(git hash-object "$1" 2>/dev/null || true)
    [ -n "$sum" ] && [ -n "$2" ] && [ "${sum#"$2"}" != "$sum" ]
}

# lesson_source: the lesson's source of $file into $scratch/lesson: its blob from the
# repository, or where the repository lacks it (a shallow or zip copy) the file itself when it
# is that blob, kept in lessons/ for later, or that copy. Without any: the file as last
# committed, else as it is while no exercise holds it, said plainly; a status of 1 and
# no_lesson saying why when there is no telling.
lesson_source() {
    local blob
    blob=$(lesson_blob "$file")
    case "$blob" in *[!0-9a-f]*) blob="" ;; esac
    rm -f "$scratch/lesson"
    if [ -n "$blob" ] && git -C "$root" cat-file -e "$blob^{blob}" 2>/dev/null; then
        git -C "$root" cat-file blob "$blob" >"$scratch/lesson"
        return 0
    fi
    if [ -f "$root/$file" ] && is_blob "$root/$file" "$blob"; then
        mkdir -p "$work/lessons"
        cp "$root/$file" "$work/lessons/$blob"
    fi
    if [ -n "$blob" ] && [ -f "$work/lessons/$blob" ] && is_blob "$work/lessons/$blob" "$blob"; then
        cp "$work/lessons/$blob" "$scratch/lesson"
        return 0
    fi
    local why="the lesson's $file that the exercises were made from (git blob ${blob:-unnamed})"
    why="$why is not in this copy"
    if git -C "$root" cat-file -e "HEAD:./$file" 2>/dev/null; then
        git -C "$root" show "HEAD:./$file" >"$scratch/lesson"
        echo "exercise.sh: $why: the lesson is taken as $file was last committed" >&2
    elif [ -f "$root/$file" ] && [ -z "$(holder "$file")" ]; then
        cp "$root/$file" "$scratch/lesson"
        echo "exercise.sh: $why: the lesson is taken as $file is now" >&2
    else
        no_lesson="$why, nor in git, and $file is not the lesson's now: take the lesson's $file"
        no_lesson="$no_lesson from a fresh copy of the lessons"
        return 1
    fi
}

# make_start NAME: the untouched starting point of exercise NAME (on $file) into
# $scratch/start-NAME: the lesson's source with NAME's starting point applied to a copy, so
# that a patch that does not apply leaves nothing behind in the tree.
make_start() {
    local patch=$pack/starting-points/$1.patch
    [ -f "$scratch/lesson" ] || return 1
    rm -rf "$scratch/tree"
    mkdir -p "$scratch/tree/$(dirname "$file")"
    cp "$scratch/lesson" "$scratch/tree/$file"
    if [ -f "$patch" ]; then
        patch -d "$scratch/tree" -p1 -s -f <"$patch" >"$scratch/patch.log" 2>&1 || return 1
    fi
    cp "$scratch/tree/$file" "$scratch/start-$1"
}

# entries FOLDER B: the history entries of files named B in FOLDER, oldest first.
entries() {
    [ -d "$1" ] || return 0
    (cd "$1" && for e in *-"$2"; do [ -f "$e" ] && echo "$e"; done) | LC_ALL=C sort
}

# new_entry FOLDER B: the path of a new entry for a file named B, after every earlier one.
new_entry() {
    local stamp kept n=1
    stamp=$(date -u +%Y%m%d-%H%M%S)
    kept=$1/$stamp-$2
    while [ -e "$kept" ]; do
        n=$((n + 1))
        kept=$1/$stamp.$(printf %02d $n)-$2
    done
    mkdir -p "$1"
    echo "$kept"
}

# keep_work: what $file holds now, as a new history entry; nothing when it is the lesson's
# source, an untouched starting point of the exercise it holds, or the entry kept last.
keep_work() {
    local held base folder last kept
    [ -f "$root/$file" ] || return 0
    held=$(holder "$file")
    cmp -s "$root/$file" "$scratch/lesson" 2>/dev/null && return 0
    if [ -n "$held" ] && make_start "$held" && cmp -s "$root/$file" "$scratch/start-$held"; then
        return 0
    fi
    base=$(basename "$file")
    folder=$history/${held:-yours}
    last=$(entries "$folder" "$base" | tail -n 1)
    if [ -n "$last" ] && cmp -s "$root/$file" "$folder/$last"; then
        echo "Your code in $file is kept in ${folder#"$root"/}/$last already."
        return 0
    fi
    kept=$(new_entry "$folder" "$base")
    cp "$root/$file" "$kept"
    echo "Your code in $file is kept in ${kept#"$root"/}${held:+ ($me resume $held puts it back)}."
}

# migrate: an exercise-work/ of the earlier layout (lesson/, start/, and a folder for each
# exercise and for "yours") becomes history: each file kept there an entry; a lesson's copy
# that is the lesson's blob dropped (kept in lessons/ where the repository lacks the blob), the
# starting points' copies dropped.
migrate() {
    local folder base each kept blob
    [ -d "$work" ] || return 0
    for folder in "$work"/*/; do
        folder=${folder%/}
        base=${folder##*/}
        case "$base" in
        current | history | lessons | "*") continue ;;
        start)
            rm -rf "$folder"
            continue
            ;;
        esac
        while IFS= read -r each; do
            kept=$base
            if [ "$base" = lesson ]; then
                blob=$(lesson_blob "${each#"$folder"/}")
                if is_blob "$each" "$blob"; then
                    if git -C "$root" cat-file -e "$blob^{blob}" 2>/dev/null; then
                        rm -f "$each"
                    else
                        mkdir -p "$work/lessons"
                        mv "$each" "$work/lessons/$blob"
                    fi
                    continue
                fi
                kept=yours
            fi
            kept=$(new_entry "$history/$kept" "$(basename "$each")")
            mv "$each" "$kept"
            echo "exercise.sh: ${each#"$root"/}, as an earlier ./exercise.sh kept it, is" \
                "${kept#"$root"/} now." >&2
        done < <(find "$folder" -type f)
        [ -n "$(find "$folder" -type f)" ] || rm -rf "$folder"
    done
}

task() {
    awk -v heading="### $1" '
        $0 == heading { on = 1; next }
        on && /^##/ { exit }
        on { print }' "$tasks"
}

list() {
    local n l f s k p state
    printf '%-22s %-4s %-8s %s\n' exercise "" kind state
    while IFS='|' read -r n l f s k p; do
        state=""
        [ "$(holder "$f")" = "$n" ] && state="started"
        [ -f "$build/exercise-check/$n.done" ] && state="${state:+$state, }done"
        printf '%-22s %-4s %-8s %s\n' "$n" "$s" "$k" "$state"
    done < <(rows)
}

start() {
    find_exercise "$1"
    migrate
    scratch_dir
    lesson_source || fail "$no_lesson"
    make_start "$name" || fail "the starting point of $name does not apply to the lesson's" \
        "$file: $(head -n 3 "$scratch/patch.log") (nothing was changed)"
    keep_work
    cp "$scratch/start-$name" "$root/$file"
    mkdir -p "$work/current"
    echo "$name" >"$(current_file "$file")"
    if [ "$kind" = new ]; then
        echo "$file is the lesson as it is: $name adds to it."
    else
        echo "$file is the starting point of $name now."
    fi
    task "$name"
    echo "When it is written: $me check $name"
}

# resume NAME [--list | TIME]: the newest entry kept for NAME back in its file, or the one kept
# at TIME (for NAME, or before any exercise held the file); --list shows them.
resume() {
    local base chosen="" each folder
    find_exercise "$1"
    migrate
    base=$(basename "$file")
    if [ "${2:-}" = --list ]; then
        for folder in "$name" yours; do
            [ -n "$(entries "$history/$folder" "$base")" ] || continue
            if [ "$folder" = yours ]; then
                echo "Kept from $base before any exercise held it:"
            else
                echo "Kept for $name:"
            fi
            entries "$history/$folder" "$base" | while IFS= read -r each; do
                echo "  ${each%-"$base"}  exercise-work/history/$folder/$each"
            done
        done
        [ -n "$(entries "$history/$name" "$base")$(entries "$history/yours" "$base")" ] ||
            echo "Nothing is kept from $base yet."
        echo "The newest comes last; $me resume $name TIME puts one back."
        return 0
    fi
    if [ -n "${2:-}" ]; then
        case "$2" in *[!0-9.-]*) fail "no time '$2' ($me resume $name --list shows them)" ;; esac
        for folder in "$name" yours; do
            [ -f "$history/$folder/$2-$base" ] && chosen=$history/$folder/$2-$base && break
        done
        [ -n "$chosen" ] || fail "nothing kept at $2 for $name ($me resume $name --list shows" \
            "what is)"
    else
        # The file holds NAME already: that is the newest code for it, and stays.
        if [ "$(cat "$(current_file "$file")" 2>/dev/null || true)" = "$name" ]; then
            echo "$file holds your code for $name already: $me resume $name --list shows" \
                "what is kept, and $me resume $name TIME puts one back."
            return 0
        fi
        each=$(entries "$history/$name" "$base" | tail -n 1)
        [ -n "$each" ] || fail "no code of yours kept for $name ($me resume $name --list shows" \
            "what is kept from $base)"
        chosen=$history/$name/$each
    fi
    scratch_dir
    lesson_source 2>/dev/null || true
    keep_work
    cp "$chosen" "$root/$file"
    mkdir -p "$work/current"
    echo "$name" >"$(current_file "$file")"
    echo "$file holds your code for $name again (${chosen#"$root"/})."
}

lesson() {
    find_exercise "$1"
    migrate
    scratch_dir
    lesson_source || fail "$no_lesson"
    keep_work
    cp "$scratch/lesson" "$root/$file"
    rm -f "$(current_file "$file")"
    echo "$file is the lesson's source again."
}

# solution NAME: a warm-up's is its starting point read backwards; a new exercise's is apart.
solution() {
    find_exercise "$1"
    if [ "$kind" = new ]; then
        [ -f "$solved" ] || fail "the solution of $name is not in this copy: your teacher" \
            "holds it back"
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
        ! run cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release \
            -DBUILD_TESTING=OFF >"$log" 2>&1; then
        cat "$log" >&2
        fail "build-exercise/ did not configure"
    fi
    if ! run cmake --build "$build" --target "exercise_$1" \
        -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(getconf _NPROCESSORS_ONLN)}" >"$log" 2>&1; then
        echo "$name: does not build. The compiler's first errors:"
        if grep -q -E ':[0-9]+(:[0-9]+)?: (fatal )?error|undefined reference' "$log"; then
            grep -m 3 -E ':[0-9]+(:[0-9]+)?: (fatal )?error|undefined reference' "$log" |
                sed "s|^$root/||"
        else
            tail -n 20 "$log"
        fi
        echo "(all of it: build-exercise/build.log)"
        return 1
    fi
}

# run COMMAND...: COMMAND as a child in a process group of its own, which the traps below
# end; its status. It keeps the terminal as its input: a program that reads it from there is
# stopped (SIGTTIN, as a background job is), and the checker tells it as waiting.
child=""
run() {
    local status=0
    set -m
    "$@" &
    child=$!
    set +m
    wait "$child" || status=$?
    child=""
    return $status
}

# On INT, TERM, HUP and QUIT: the signal to the child's process group (as Ctrl+C gives it to a
# foreground one), 5 seconds for it to end, then KILL for what is left of the group; the
# private Xvfb is stopped on the way out. The status is the shell's, 128 and the signal.
stop() {
    local waited=0
    trap '' INT TERM HUP QUIT
    if [ -n "$child" ]; then
        kill -"$1" -- -"$child" 2>/dev/null || true
        while kill -0 "$child" 2>/dev/null && [ $waited -lt 50 ]; do
            sleep 0.1
            waited=$((waited + 1))
        done
        kill -KILL -- -"$child" 2>/dev/null || true
    fi
    exit "$2"
}

# with_display COMMAND...: COMMAND on the user's display, or on Linux without one on a private
# Xvfb, started once a run. The user's GL settings (GALLIUM_DRIVER, LIBGL_ALWAYS_SOFTWARE) are
# left as they are.
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    [ -n "$scratch" ] && rm -rf "$scratch"
    return 0
}
trap cleanup EXIT
trap 'stop INT 130' INT
trap 'stop TERM 143' TERM
trap 'stop HUP 129' HUP
trap 'stop QUIT 131' QUIT
with_display() {
    if [ -n "${DISPLAY:-}" ] || [ "$(uname -s)" != Linux ]; then
        "$@"
        return
    fi
    need Xvfb "which gives the checker a display where there is none" "on Debian and Ubuntu:" \
        "sudo apt-get install xvfb; on Fedora and openSUSE: xorg-x11-server-Xvfb; on Arch:" \
        "xorg-server-xvfb. Or check on a desktop, where the display is there"
    scratch_dir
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
    DISPLAY=":$(head -n 1 "$scratch/display")"
    export DISPLAY
    "$@"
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
    # Done is the latest check's word, and the pictures are the latest check's: a build that
    # fails never reaches the checker, which removes them too.
    rm -f "$build/exercise-check/$name.done" "$build/exercise-check/$name"-[0-9]*.png \
        "$build/exercise-check/$name"-[0-9]*.txt
    build_checker "$lesson" || exit 1
    with_display run "$build/exercises/exercise_$lesson" check "$name" || status=$?
    [ $status -eq 0 ] || return $status
    # A warm-up checked before it was started is the lesson checked against itself.
    if [ "$(holder "$file")" != "$name" ] && [ -f "$starting" ] &&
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
        # A build that fails goes on to put the lesson back below.
        status=0
        build_checker "$lesson" || status=$?
        scratch_dir
        [ $status -ne 0 ] ||
            with_display run "$build/exercises/exercise_$lesson" record "$name" "$scratch/$name" ||
            status=$?
        [ "$kind" != new ] || git -C "$root" checkout -q -- "$file"
        [ $status -eq 0 ] || fail "$name: no pictures"
        # A picture's record is NAME-N.txt; what else the checker writes beside it stays.
        rm -f "$pack/references/$name"-[0-9].txt "$pack/references/$name"-[0-9][0-9].txt
        for n in "$scratch/$name/$name"-[0-9].txt "$scratch/$name/$name"-[0-9][0-9].txt; do
            [ ! -f "$n" ] || cp "$n" "$pack/references/"
        done
        echo "exercises/references/$name-*.txt"
    done
}

# One command at a time in build-exercise/, where flock(1) is there to say so. The lock is
# held on descriptor 9, which is closed for COMMAND: bash keeps it meanwhile on a descriptor
# closed on exec, so no program started from here holds the lock after the script is gone.
locked() {
    mkdir -p "$build"
    if command -v flock >/dev/null; then
        exec 9>"$build/.exercise-lock"
        flock -n 9 || fail "another ./exercise.sh is building or checking in" \
            "build-exercise/: wait for it to finish"
    fi
    "$@" 9>&-
}

[ $# -ge 1 ] || usage
case "$1" in
list) [ $# -eq 1 ] || usage && list ;;
task) [ $# -eq 2 ] || usage && find_exercise "$2" && task "$name" ;;
start | solution | lesson) [ $# -eq 2 ] || usage && "$1" "$2" ;;
resume) [ $# -eq 2 ] || [ $# -eq 3 ] || usage && resume "$2" "${3:-}" ;;
check) [ $# -eq 2 ] || usage && locked check "$2" ;;
references) shift && locked references "$@" ;;
handin | grade | classroom) exec bash "$root/exercises/grade.sh" "$@" ;;
*) usage ;;
esac
