#!/usr/bin/env bash
# ./exercise.sh list | task NAME | start NAME | check NAME | watch NAME | hint NAME |
#               diff NAME | reset NAME | solution NAME | resume NAME [--list | TIME] |
#               lesson NAME
# The lessons' exercises (docs/exercises.md has their tasks):
#   list            every exercise: its difficulty, whether it asks for new code, and which
#                   you have started and done (done: its latest check was right); last, how
#                   many are done
#   task NAME       what to write
#   start NAME      the exercise's file becomes its starting point: for a warm-up, the lesson's
#                   code for it taken out; for new code, the lesson as it is. Whatever the file
#                   held is kept first, in exercise-work/history/ (resume puts it back)
#   check NAME      builds the tree as it is in build-exercise/ and runs the exercise's check:
#                   what the program draws, compared with the lesson's or the solution's
#   watch NAME      check NAME now and again each time its file is saved, until Ctrl+C
#   hint NAME       the next of NAME's hints (up to three), with those given before
#   diff NAME       your code for NAME against its starting point, as a unified diff
#   reset NAME      NAME's file back to its starting point, your code kept first (as by start)
#   solution NAME   the solution, as a change to the starting point (patch -p1 takes it)
#   resume NAME     your newest code for NAME back; --list shows all that is kept for NAME,
#                   and resume NAME TIME puts back the one kept at TIME
#   lesson NAME     the lesson's source back in NAME's file (your code kept, as by start)
# For the teacher: ./exercise.sh handin FOLDER (a student's code, for grading), grade --pack DIR
# SUBMISSION... (a class, each in a sandbox) and classroom --pack DIR: exercises/grade.sh.
# For the lessons' maintainer: ./exercise.sh references [NAME...] records what the lessons
# (and, for the new-code exercises, their solutions) draw, into exercises/references/.
#
# A teacher's pack of exercises (a folder laid out as docs/exercises.md says), outside the
# repository or in it: ./exercise.sh --pack DIR COMMAND ..., or COMMAND --pack DIR ..., for
# every command above, with the pack's table, tasks.md, starting points, solutions and
# references, checked in a build folder of the pack's own. And for the teacher:
#   references --pack DIR [NAME...]   records DIR/references/ in a copy of the committed tree
#                   kept in that build folder; the tree itself is never changed
#   handout --pack DIR OUT            the students' copy of the pack in OUT: no solutions
#                   and no references (their work is judged by the teacher's grading)
#
# The same check without this script: build the target check-NAME (an IDE lists them all),
# or run build-exercise/exercises/exercise_LESSON check NAME.
#
# The work folder, exercise-work/, written by start, reset, resume, lesson and hint alone:
#   current/F        the exercise that file F (its path, / as _) holds, as start or resume
#                    left it; removed by lesson
#   history/E/T-B    what a file named B held when start, resume or lesson replaced it, kept
#                    at time T (UTC, YYYYMMDD-HHMMSS, then .02, .03 within one second), under
#                    the exercise E it held, or "yours" when it held none. An entry is never
#                    overwritten nor removed; resume takes the newest by name.
#   lessons/BLOB     a lesson's source, kept only where the repository lacks its blob (a zip
#                    or shallow copy), from the file when it was that blob
#   hints/NAME       how many of NAME's hints have been given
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
    echo "usage: $me list | task NAME | start NAME | check NAME | watch NAME | hint NAME |" \
        "diff NAME | reset NAME | solution NAME | resume NAME [--list | TIME] | lesson NAME |" \
        "handin FOLDER | grade [--out FOLDER] [--jobs N] SUBMISSION... | classroom" >&2
    [ -z "${given_pack:-}" ] ||
        echo "       $me references [NAME...] | handout OUT" >&2
    exit 2
}

# quoted WORD: WORD as a shell reads it back, for a command the user copies.
quoted() {
    case "$1" in
    *[!A-Za-z0-9_./:@%+=,-]*)
        case "$1" in
        *[\"\$\`\\]*) printf '%q' "$1" ;;
        *) printf '"%s"' "$1" ;;
        esac
        ;;
    *) printf '%s' "$1" ;;
    esac
}

# --pack DIR, first or right after the command: the pack DIR instead of the built-in one. Its
# checker is built in a folder of its own, named by the pack's folder and its absolute path,
# so that two packs never share one; every command printed for the user repeats --pack DIR.
given_pack=""
plain_me=$me
if [ "${1:-}" = --pack ]; then
    [ $# -ge 2 ] || usage
    given_pack=$2
    shift 2
elif [ "${2:-}" = --pack ]; then
    [ $# -ge 3 ] || usage
    given_pack=$3
    set -- "$1" "${@:4}"
fi
if [ -n "$given_pack" ]; then
    [ -f "$given_pack/exercises.txt" ] ||
        fail "no pack of exercises in $given_pack: its table, exercises.txt, is missing"
    pack=$(cd "$given_pack" && pwd)
    if [ "$pack" = "$root/exercises" ]; then
        given_pack=""
    else
        table=$pack/exercises.txt
        tasks=$pack/tasks.md
        label=$(basename "$pack" | LC_ALL=C tr -c 'A-Za-z0-9._\n-' _)
        build=$root/build-exercise-pack-$label-$(printf %s "$pack" | cksum |
            awk '{ printf "%08x", $1 }')
        me="$me --pack $(quoted "$given_pack")"
    fi
fi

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

# holder FILE: the exercise FILE holds, as start or resume left it, in this pack or another
# (the files are the lessons', whichever pack's exercise they hold); nothing when it holds none
# (or what is there is no exercise's name).
holder() {
    local held
    held=$(cat "$(current_file "$1")" 2>/dev/null || true)
    case "$held" in "" | *[!a-z0-9-]* | -*) ;; *) echo "$held" ;; esac
    return 0
}

# A scratch folder of this run, removed at its end.
scratch=""
scratch_dir() {
    scratch=${scratch:-$(mktemp -d "${TMPDIR:-/tmp}/exercise.XXXXXX")}
}

# lesson_blob FILE: the git blob of FILE's lesson, as the patches' "index" lines name it: the
# pack's, then the built-in pack's (a students' copy of a pack may have no patch on FILE).
lesson_blob() {
    local patches=() each
    for each in "$pack"/starting-points/*.patch "$pack"/solutions/*.patch \
        "$root"/exercises/starting-points/*.patch "$root"/exercises/solutions/*.patch; do
        [ ! -f "$each" ] || patches+=("$each")
    done
    f=$1 awk '
        /^diff / { on = ($3 == "a/" ENVIRON["f"]) }
        on && /^index / { sub(/\.\..*/, "", $2); print $2; exit }' \
        "${patches[@]}" 2>/dev/null || true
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
        current | history | lessons | hints | "*") continue ;;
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
    # Done is the latest check's word: a check that is not right has removed it already.
    local all=0 right=0
    while IFS='|' read -r n _; do
        all=$((all + 1))
        [ ! -f "$build/exercise-check/$n.done" ] || right=$((right + 1))
    done < <(rows)
    echo "$right of $all right"
}

# prepare_start: the untouched starting point of $name into $scratch/start-$name, or a stop
# that says why, with nothing changed.
prepare_start() {
    migrate
    scratch_dir
    lesson_source || fail "$no_lesson"
    make_start "$name" || fail "the starting point of $name does not apply to the lesson's" \
        "$file: $(head -n 3 "$scratch/patch.log") (nothing was changed)"
}

# hold_start: $name's file becomes its starting point, and holds $name.
hold_start() {
    cp "$scratch/start-$name" "$root/$file"
    mkdir -p "$work/current"
    echo "$name" >"$(current_file "$file")"
}

start() {
    find_exercise "$1"
    prepare_start
    keep_work
    hold_start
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
        # The file holds NAME already: that is the newest code for it, and stays; unless it is
        # NAME's untouched starting point, as start or reset left it.
        scratch_dir
        if [ "$(cat "$(current_file "$file")" 2>/dev/null || true)" = "$name" ] &&
            ! { lesson_source 2>/dev/null && make_start "$name" &&
                cmp -s "$root/$file" "$scratch/start-$name"; }; then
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

# hint NAME: the next of NAME's hints, from $pack/hints/NAME.txt (up to three paragraphs, blank
# lines between, from a nudge to nearly the answer), shown with those given before; how many
# were given is kept in exercise-work/hints/NAME.
hint() {
    local hints given total k
    find_exercise "$1"
    hints=$pack/hints/$name.txt
    [ -f "$hints" ] || fail "there are no hints for $name here ($me task $name says what to write)"
    total=$(awk 'BEGIN { RS = "" } END { print (NR > 3 ? 3 : NR) }' "$hints")
    [ "$total" -gt 0 ] || fail "there are no hints for $name here ($me task $name says what to" \
        "write)"
    given=$(cat "$work/hints/$name" 2>/dev/null || true)
    case "$given" in "" | *[!0-9]*) given=0 ;; esac
    [ "$given" -le "$total" ] || given=$total
    if [ "$given" -lt "$total" ]; then
        given=$((given + 1))
        mkdir -p "$work/hints"
        echo "$given" >"$work/hints/$name"
    fi
    echo "$name: hint $given of $total"
    for ((k = 1; k <= given; k++)); do
        echo
        echo "Hint $k:"
        awk -v k="$k" 'BEGIN { RS = "" } NR == k { print; exit }' "$hints"
    done
    echo
    if [ "$given" -lt "$total" ]; then
        echo "When you want the next: $me hint $name"
    elif [ "$kind" = new ]; then
        echo "That was the last: there are no more hints for $name."
    else
        echo "That was the last: there are no more hints for $name. The lesson's own code:" \
            "$me solution $name"
    fi
}

# yours NAME: the path of your newest code for NAME, the file itself when it holds NAME, else
# the newest history entry for NAME; nothing when neither is there.
yours() {
    local each
    if [ "$(holder "$file")" = "$1" ]; then
        echo "$root/$file"
        return 0
    fi
    each=$(entries "$history/$1" "$(basename "$file")" | tail -n 1)
    [ -z "$each" ] || echo "$history/$1/$each"
}

# show_diff NAME: your code for NAME against its starting point: for a warm-up the lesson with
# its code taken out, so the diff holds only what you wrote, never the lesson's answer.
show_diff() {
    local mine status=0
    find_exercise "$1"
    migrate
    scratch_dir
    lesson_source || fail "$no_lesson"
    make_start "$name" || fail "the starting point of $name does not apply to the lesson's" \
        "$file: $(head -n 3 "$scratch/patch.log")"
    mine=$(yours "$name")
    [ -n "$mine" ] || fail "no code of yours for $name yet ($me start $name begins it)"
    echo "Your code for $name (${mine#"$root"/}) against its starting point:"
    diff -u --label "a/$file" --label "b/$file" "$scratch/start-$name" "$mine" || status=$?
    [ $status -le 1 ] || fail "diff could not compare ${mine#"$root"/} with the starting point"
    [ $status -eq 1 ] || echo "(no change: it is the starting point as start gave it)"
}

# reset_exercise NAME: NAME's file back to its starting point, what it held kept first, as by
# start.
reset_exercise() {
    find_exercise "$1"
    prepare_start
    if [ -f "$root/$file" ] && cmp -s "$root/$file" "$scratch/start-$name"; then
        echo "$file is the starting point of $name already: nothing to keep."
    else
        keep_work
    fi
    hold_start
    if [ "$kind" = new ]; then
        echo "$file is the lesson as it is again, the starting point of $name."
    else
        echo "$file is the starting point of $name again."
    fi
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
    # A students' copy of a pack holds neither references nor solutions.
    [ -z "$given_pack" ] || [ -d "$pack/references" ] || [ -d "$pack/solutions" ] ||
        fail "the solution of $name is not in this copy: your teacher holds it back"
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

# build_checker LESSON [SOURCE BUILD]: the tree as it is (or SOURCE), built in build-exercise/
# (or the pack's build folder, or BUILD) for the pack (Release, no tests); on an error, the
# compiler's first error lines.
build_checker() {
    local source=${2:-$root} build=${3:-$build}
    local log=$build/build.log shown=${build#"$root"/}
    local settings=(-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF)
    [ -z "$given_pack" ] || settings+=("-DEXERCISE_PACK=$pack")
    need cmake "which builds the checker" "./run.sh installs it on Linux (Debian's package" \
        "cmake); on a Mac, as docs/macos.md says"
    mkdir -p "$build"
    # Ninja, where it is there and no generator is asked for (CMAKE_GENERATOR), finds in a few
    # milliseconds that nothing is to be built; make's CMake rules take a second of processor
    # time to find it.
    local generator=()
    [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null && generator=(-G Ninja)
    if [ ! -f "$build/CMakeCache.txt" ] &&
        ! run cmake -S "$source" -B "$build" "${generator[@]}" "${settings[@]}" >"$log" 2>&1; then
        cat "$log" >&2
        fail "$shown/ did not configure"
    fi
    if ! run cmake --build "$build" --target "exercise_$1" \
        -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(getconf _NPROCESSORS_ONLN)}" >"$log" 2>&1; then
        echo "$name: does not build. The compiler's first errors:"
        if grep -q -E ':[0-9]+(:[0-9]+)?: (fatal )?error|undefined reference' "$log"; then
            grep -m 3 -E ':[0-9]+(:[0-9]+)?: (fatal )?error|undefined reference' "$log" |
                sed "s|^$source/||"
        else
            tail -n 20 "$log"
        fi
        echo "(all of it: $shown/build.log)"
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
    watch_end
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
    local judged=1
    if [ -n "$given_pack" ] && [ ! -f "$pack/references/$name-1.txt" ]; then
        [ ! -d "$pack/references" ] && [ ! -d "$pack/solutions" ] ||
            fail "$name has no references in this pack yet: $me references $name records them"
        judged=""
    fi
    build_checker "$lesson" || exit 1
    # A students' copy of a pack has no references: its pictures are drawn, so that a build,
    # a crash or a hang is told here, and judged by the teacher.
    if [ -z "$judged" ]; then
        with_display run "$build/exercises/exercise_$lesson" record "$name" \
            "$build/exercise-check" || return $?
        echo "$name: drawn, not judged here: this pack has no references (a students' copy)," \
            "so its pictures are judged by your teacher's grading. Yours are in" \
            "${build#"$root"/}/exercise-check/$name-N.png."
        return 2
    fi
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

# watch_exercise NAME: NAME checked now, then again after each save of its file, until Ctrl+C.
# A save is seen by inotifywait (inotify-tools) where it is there, else by the file's time and
# size, looked at every 0.3 seconds. Saves made while a check runs lead to one more check
# after it. On a terminal each verdict is drawn from the top of the screen, on a screen of its
# own that the shell gets back at the end with the last verdict written onto it; elsewhere the
# verdicts follow one another.
watched=""
watcher=""
on_screen=""
watch_exercise() {
    find_exercise "$1"
    watched=$root/$file
    [ -f "$watched" ] || fail "$file is not there ($me start $name makes it)"
    with_display watch_loop
}

# stamp FILE: FILE's modification time, to the fraction of a second where the system gives
# it, and size.
stamp() {
    stat -c '%y %s' "$1" 2>/dev/null || stat -f '%Fm %z' "$1" 2>/dev/null || echo none
}

# now: seconds since the epoch, with a fraction where bash gives one.
now() {
    local t=${EPOCHREALTIME:-$SECONDS}
    echo "${t/,/.}"
}

watch_loop() {
    local base
    base=$(basename "$watched")
    scratch_dir
    : >"$scratch/verdict"
    if command -v inotifywait >/dev/null; then
        # The folder is watched, not the file: an editor that saves by writing a new file
        # and renaming it over the old one leaves the old one's inode behind.
        exec 8< <(exec inotifywait -m -q -e close_write -e moved_to --format %f \
            "$(dirname "$watched")" 2>/dev/null)
        watcher=$!
    fi
    # The terminal's own screen comes back at the end, however the watch ends (watch_end).
    if [ -t 1 ]; then
        on_screen=1
        printf '\033[?1049h'
    else
        echo "watching $file; Ctrl+C ends"
    fi
    while :; do
        watch_once
        if [ -n "$watcher" ]; then
            saved "$base" && continue
            # inotifywait ended (out of watches, say): the file's time and size from now on.
            watcher=""
        fi
        while [ "$(stamp "$watched")" = "$checked_stamp" ]; do
            sleep 0.3
        done
    done
}

# saved BASE: waits for a save of the file named BASE, from inotifywait's events on
# descriptor 8; at once when one came during the check. A status of 1 when the events end.
saved() {
    local each seen=""
    while read -r -t 0 -u 8; do
        read -r -u 8 each || return 1
        [ "$each" != "$1" ] || seen=1
    done
    while [ -z "$seen" ]; do
        read -r -u 8 each || return 1
        [ "$each" != "$1" ] || seen=1
    done
    # What an editor does for one save (write, then rename) comes within a moment.
    while read -r -t 0.05 -u 8 each; do :; done
    return 0
}

# watch_once: one check of $name, drawn as it starts and with its verdict.
checked_stamp=""
watch_once() {
    local at started took
    checked_stamp=$(stamp "$watched")
    at=$(date +%H:%M:%S)
    started=$(now)
    draw_verdict "$name: checking, since $at ..."
    run watched_check || true
    # A save while the build compiled the file leaves an object newer than the save, which
    # the next build would take as up to date: it goes, and the next check compiles the file.
    if [ "$(stamp "$watched")" != "$checked_stamp" ]; then
        find "$build" \( -path "*/$file.o" -o -path "*/$file.obj" \) -type f -exec rm -f {} + \
            2>/dev/null || true
    fi
    took=$(awk -v a="$started" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }')
    mv -f "$scratch/verdict.new" "$scratch/verdict" 2>/dev/null || true
    verdict_title="$name, checked at $at in $took s"
    draw_verdict "$verdict_title"
}

# watched_check: a check, as a child of its own, so that a build that fails (which ends a
# check with exit) ends only the child. The signals end it and what it started as they end
# the script.
watched_check() {
    # Redirected here, not around run: a signal's trap runs in the script within run, and
    # writes to the terminal.
    exec >"$scratch/verdict.new" 2>&1
    trap 'stop INT 130' INT
    trap 'stop TERM 143' TERM
    trap 'stop HUP 129' HUP
    trap 'stop QUIT 131' QUIT
    scratch="" xvfb_pid="" watcher="" on_screen=""
    trap cleanup EXIT
    check "$name"
}

# draw_verdict TITLE: TITLE and the latest verdict: on a terminal from the top of the screen,
# each line over the old one with the rest of it erased (CSI K), then the rest of the screen
# erased (CSI J), in one write; elsewhere a finished verdict after the ones before.
verdict_title=""
draw_verdict() {
    local text
    if [ -z "$on_screen" ]; then
        case "$1" in *" ...") return 0 ;; esac
        printf '\n%s\n%s\n' "$1" "$(cat "$scratch/verdict")"
        return 0
    fi
    text=$(printf '%s\n\n%s\n\nwatching %s; Ctrl+C ends\n' "$1" "$(cat "$scratch/verdict")" \
        "$file" | awk -v erase="$(printf '\033[K')" '{ print $0 erase }')
    printf '\033[H%s\033[J' "$text"
}

# watch_end: the inotifywait ended, and the terminal's own screen back with the last verdict.
watch_end() {
    if [ -n "$watcher" ]; then
        kill "$watcher" 2>/dev/null || true
        watcher=""
    fi
    # A terminal that was closed (SIGHUP) takes no more: what follows in cleanup still runs.
    if [ -n "$on_screen" ]; then
        on_screen=""
        {
            printf '\033[?1049l'
            [ -z "$verdict_title" ] ||
                printf '%s\n%s\n' "$verdict_title" "$(cat "$scratch/verdict")"
            echo "Stopped watching $file."
        } 2>/dev/null || true
    fi
}

# keep_references: the records of $name's pictures, drawn into $scratch/$name, as the pack's
# references. A picture's record is NAME-N.txt; what else the checker writes beside it stays.
keep_references() {
    local n
    rm -f "$pack/references/$name"-[0-9].txt "$pack/references/$name"-[0-9][0-9].txt
    for n in "$scratch/$name/$name"-[0-9].txt "$scratch/$name/$name"-[0-9][0-9].txt; do
        [ ! -f "$n" ] || cp "$n" "$pack/references/"
    done
}

# references [NAME...]: what the lessons draw, or with a new exercise's solution applied, into
# exercises/references/NAME-N.txt. The lessons' sources must be as committed.
references() {
    local names=("$@") each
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
        keep_references
        echo "exercises/references/$name-*.txt"
    done
}

# references_pack [NAME...]: what the lessons draw (warm-ups), or with the pack's solution applied
# (new code), into PACK/references/NAME-N.txt. The lessons are the committed ones, the blobs the
# pack's patches name, in a copy of the committed tree kept in the pack's build folder (only
# the files that changed are written again, so a second run builds only those); the tree the
# user works in is never touched.
references_pack() {
    local names=("$@") each copy=$build/reference-tree status
    local index=$build/reference-tree.index
    git -C "$root" rev-parse -q --verify HEAD >/dev/null ||
        fail "references --pack takes the lessons from git: this copy has no commit"
    [ ${#names[@]} -gt 0 ] || read -r -a names <<<"$(rows | cut -d'|' -f1 | tr '\n' ' ')"
    mkdir -p "$copy" "$pack/references"
    GIT_INDEX_FILE=$index git -C "$root" --work-tree="$copy" read-tree --reset -u HEAD ||
        fail "the committed tree could not be copied into ${copy#"$root"/}/"
    scratch_dir
    for each in "${names[@]}"; do
        find_exercise "$each"
        lesson_source || fail "$no_lesson"
        cmp -s "$scratch/lesson" "$copy/$file" || cp "$scratch/lesson" "$copy/$file"
        if [ "$kind" = new ]; then
            [ -f "$solved" ] || fail "$name: its solution, solutions/$name.patch, is missing"
            patch -d "$copy" -p1 -s -f <"$solved" >"$scratch/patch.log" 2>&1 ||
                fail "$name: its solution does not apply to the lesson's $file:" \
                    "$(head -n 3 "$scratch/patch.log")"
        fi
        status=0
        build_checker "$lesson" "$copy" "$build/reference-build" || status=$?
        rm -rf "${scratch:?}/$name"
        [ $status -ne 0 ] ||
            with_display run "$build/reference-build/exercises/exercise_$lesson" record "$name" \
                "$scratch/$name" || status=$?
        cmp -s "$scratch/lesson" "$copy/$file" || cp "$scratch/lesson" "$copy/$file"
        [ $status -eq 0 ] || fail "$name: no pictures"
        keep_references
        echo "$given_pack/references/$name-*.txt"
    done
}

# handout OUT: the students' copy of the pack: its table, tasks, starting points and hints;
# neither its solutions nor its references.
handout() {
    local out=$1 n
    [ ! -e "$out" ] || [ -z "$(ls -A "$out" 2>/dev/null)" ] ||
        fail "$out is not empty: a students' copy is written into a new folder"
    mkdir -p "$out/starting-points" "$out/hints"
    cp "$table" "$out/exercises.txt"
    [ ! -f "$tasks" ] || cp "$tasks" "$out/tasks.md"
    while IFS='|' read -r n _; do
        [ ! -f "$pack/starting-points/$n.patch" ] || cp "$pack/starting-points/$n.patch" \
            "$out/starting-points/"
        [ ! -f "$pack/hints/$n.txt" ] || cp "$pack/hints/$n.txt" "$out/hints/"
    done < <(rows)
    rmdir "$out/starting-points" "$out/hints" 2>/dev/null || true
    echo "The students' copy of $given_pack is in $out: no solutions, no references."
    echo "A student works with $plain_me --pack $(quoted "$out") list, start NAME, check NAME."
}

# One command at a time in build-exercise/, where flock(1) is there to say so. The lock is
# held on descriptor 9, which is closed for COMMAND: bash keeps it meanwhile on a descriptor
# closed on exec, so no program started from here holds the lock after the script is gone.
locked() {
    mkdir -p "$build"
    if command -v flock >/dev/null; then
        exec 9>"$build/.exercise-lock"
        flock -n 9 || fail "another ./exercise.sh is building or checking in" \
            "${build#"$root"/}/: wait for it to finish"
    fi
    "$@" 9>&-
}

[ $# -ge 1 ] || usage
case "$1" in
list) [ $# -eq 1 ] || usage && list ;;
task) [ $# -eq 2 ] || usage && find_exercise "$2" && task "$name" ;;
start | solution | lesson | hint) [ $# -eq 2 ] || usage && "$1" "$2" ;;
diff) [ $# -eq 2 ] || usage && show_diff "$2" ;;
reset) [ $# -eq 2 ] || usage && reset_exercise "$2" ;;
watch) [ $# -eq 2 ] || usage && locked watch_exercise "$2" ;;
resume) [ $# -eq 2 ] || [ $# -eq 3 ] || usage && resume "$2" "${3:-}" ;;
check) [ $# -eq 2 ] || usage && locked check "$2" ;;
references)
    shift
    if [ -n "$given_pack" ]; then
        locked references_pack "$@"
    else
        locked references "$@"
    fi
    ;;
handout) [ $# -eq 2 ] && [ -n "$given_pack" ] || usage && handout "$2" ;;
# The pack, taken from the words above, is handed on.
handin | grade | classroom)
    exec bash "$root/exercises/grade.sh" "$1" ${given_pack:+--pack "$pack"} "${@:2}"
    ;;
*) usage ;;
esac
