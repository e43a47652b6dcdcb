#!/usr/bin/env bash
# exercises/grade.sh: what ./exercise.sh handin, grade and classroom do.
#   handin [--pack DIR] FOLDER
#       FOLDER gets NAME.patch for each exercise of the pack you wrote code for: your newest
#       code for it (the file, when it holds NAME, else the newest history entry), as a change
#       to the lesson's source.
#   grade [--pack DIR] [--out FOLDER] [--jobs N] [--unsandboxed] SUBMISSION...
#       each SUBMISSION a hand-in folder, a copy of the lessons with its exercise-work/, or one
#       .patch file; each built and checked on its own, in a sandbox, in FOLDER/work/; the
#       verdicts in FOLDER/grades.csv, grades.xml and index.html.
#   classroom [--pack DIR]
#       the tests a hosted classroom's autograder runs (.github/classroom/autograding.json).
#
# A submission is code nobody reviewed: it is read here as data only (never a script of it
# run, never git in it), and it is patched, built and run only inside bubblewrap, which gives
# it a read-only file system but for its own work folder, a /tmp of its own, no network and
# processes of its own.
set -eu
# "&" in a ${text//pattern/replacement} is the text matched, from bash 5.2: here it is "&".
shopt -u patsub_replacement 2>/dev/null || true
root=$(cd "$(dirname "$0")/.." && pwd)
pack=$root/exercises
me=./exercise.sh
[ "$(pwd)" = "$root" ] || me=$root/exercise.sh

# Limits of one submission: an exercise's build, one check, the whole submission (seconds of
# the clock), the words kept of one step and the output of its programs kept in all (bytes).
build_limit=120
check_limit=300
submission_limit=900
words_limit=65536
output_limit=1048576
# A file the submission's programs write may reach 256 MB (ulimit -f counts kilobytes).
file_limit=262144

fail() {
    echo "exercise.sh: $*" >&2
    exit 1
}

# rows: the pack's table, NAME|LESSON|FILE|DIFFICULTY|KIND|PICTURES[|POINTS].
rows() {
    grep '^[a-z]' "$pack/exercises.txt" | sed -e 's/ *| */|/g' -e 's/ *$//'
}

use_pack() {
    [ -f "$1/exercises.txt" ] || fail "no pack in '$1' (a folder with exercises.txt)"
    pack=$(cd "$1" && pwd)
}

# lesson_blob FILE: the git blob of FILE's lesson, as the pack's patches' "index" lines name it.
lesson_blob() {
    f=$1 awk '
        /^diff / { on = ($3 == "a/" ENVIRON["f"]) }
        on && /^index / { sub(/\.\..*/, "", $2); print $2; exit }' \
        "$pack"/starting-points/*.patch "$pack"/solutions/*.patch 2>/dev/null || true
}

# lesson_to FILE OUT [KIT]: the lesson's source of FILE into OUT: its blob from this
# repository, else KIT's exercise-work/lessons/BLOB when it is that blob, else FILE as this
# repository last committed it.
lesson_to() {
    local blob sum
    blob=$(lesson_blob "$1")
    case "$blob" in *[!0-9a-f]*) blob="" ;; esac
    if [ -n "$blob" ] && git -C "$root" cat-file -e "$blob^{blob}" 2>/dev/null; then
        git -C "$root" cat-file blob "$blob" >"$2"
        return 0
    fi
    if [ -n "$blob" ] && [ -n "${3:-}" ] && plain_file "$3" "exercise-work/lessons/$blob"; then
        sum=$(git hash-object --no-filters "$3/exercise-work/lessons/$blob")
        if [ "${sum#"$blob"}" != "$sum" ]; then
            cp "$3/exercise-work/lessons/$blob" "$2"
            return 0
        fi
    fi
    git -C "$root" show "HEAD:./$1" >"$2" 2>/dev/null
}

# plain_file KIT PATH: whether KIT/PATH is a regular file of at most 1 MB inside KIT, no link
# on the way leading elsewhere (a student's copy could point at any file of the teacher's).
plain_file() {
    local real base
    [ -f "$1/$2" ] && [ ! -L "$1/$2" ] || return 1
    real=$(realpath -e -- "$1/$2" 2>/dev/null) || return 1
    base=$(realpath -e -- "$1") || return 1
    [ "$real" = "$base/$2" ] || return 1
    [ "$(stat -c %s -- "$real")" -le 1048576 ]
}

# newest_entry KIT NAME BASE: the newest exercise-work/history/NAME/ entry of a file named
# BASE, by name (their names begin with the time).
newest_entry() {
    local folder=$1/exercise-work/history/$2 each newest=""
    [ -d "$folder" ] && [ ! -L "$folder" ] || return 0
    while IFS= read -r each; do
        plain_file "$1" "exercise-work/history/$2/$each" && newest=$each
    done < <(cd "$folder" && for e in *-"$3"; do [ -f "$e" ] && echo "$e"; done | LC_ALL=C sort)
    [ -z "$newest" ] || echo "exercise-work/history/$2/$newest"
}

# collect KIT OUT: for each exercise of the pack with code of KIT's, OUT/NAME.patch: that code
# as a change to the lesson's source. KIT's files are only read. Prints the names written.
collect() {
    local kit=$1 out=$2 name file kind code held scratch
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/handin.XXXXXX")
    mkdir -p "$out"
    while IFS='|' read -r name _ file _ kind _; do
        code=""
        held=""
        plain_file "$kit" "exercise-work/current/$(echo "$file" | tr / _)" &&
            held=$(head -c 200 "$kit/exercise-work/current/$(echo "$file" | tr / _)")
        if [ "$held" = "$name" ] && plain_file "$kit" "$file"; then
            code=$kit/$file
        else
            code=$(newest_entry "$kit" "$name" "$(basename "$file")")
            [ -z "$code" ] || code=$kit/$code
        fi
        [ -n "$code" ] || continue
        lesson_to "$file" "$scratch/lesson" "$kit" || continue
        # An untouched starting point holds no code of the student's.
        cp "$scratch/lesson" "$scratch/start"
        if [ "$kind" != new ] && [ -f "$pack/starting-points/$name.patch" ]; then
            patch -s -f --no-backup-if-mismatch -r "$scratch/rejects" "$scratch/start" \
                "$pack/starting-points/$name.patch" >/dev/null 2>&1 || true
        fi
        cmp -s "$code" "$scratch/start" && continue
        diff -u --label "a/$file" --label "b/$file" "$scratch/lesson" "$code" \
            >"$out/$name.patch" || true
        echo "$name"
    done < <(rows)
    rm -rf "$scratch"
}

handin() {
    local folder="" names
    while [ $# -gt 0 ]; do
        case "$1" in
        --pack) [ $# -ge 2 ] || usage && use_pack "$2" && shift 2 ;;
        -*) usage ;;
        *) [ -z "$folder" ] || usage && folder=$1 && shift ;;
        esac
    done
    [ -n "$folder" ] || usage
    names=$(collect "$root" "$folder")
    if [ -z "$names" ]; then
        echo "No code of yours for any exercise yet: $folder holds nothing to hand in."
    else
        echo "$folder holds your code for: $(tr '\n' ' ' <<<"$names")"
        echo "Hand in that folder (or zip it); $me grade reads it."
    fi
}

# split_patch PATCH FILE: the part of PATCH that changes FILE (its a/ and b/ names, or a path
# that ends in FILE after the first part), hunks counted so that a removed line beginning "--"
# is never taken for a file's start.
split_patch() {
    f=$2 awk '
        function strip(name) {
            sub(/\t.*/, "", name)
            sub(/^[^\/]*\//, "", name)
            return name
        }
        old > 0 || new > 0 {
            if (on) print
            if (/^-/) old--
            else if (/^\+/) new--
            else if (/^\\/) { }
            else { old--; new-- }
            next
        }
        /^--- / { header = $0; next }
        /^\+\+\+ / && header != "" {
            name = $0; sub(/^\+\+\+ /, "", name)
            on = (strip(name) == ENVIRON["f"])
            if (on) { print header; print }
            header = ""
            next
        }
        /^@@ / {
            header = ""
            split($2, a, ","); split($3, b, ",")
            old = (2 in a) ? a[2] + 0 : 1
            new = (2 in b) ? b[2] + 0 : 1
            if (on) print
            next
        }
        { header = "" }' "$1"
}

# The sandbox: bwrap, where it can make one here.
sandboxed=1
sandbox_ready() {
    command -v bwrap >/dev/null || return 1
    bwrap --ro-bind / / --dev /dev --proc /proc --tmpfs /tmp --unshare-net --unshare-pid \
        --die-with-parent --new-session --cap-drop ALL true >/dev/null 2>&1
}

# inside WORK: the path of the work folder WORK as the commands run in it see it: in the
# sandbox one path for every submission, so that the checker built once for all of them (in
# work/.base) is each one's copy as it stands, nothing to be built again but the file changed.
inside() {
    if [ $sandboxed -eq 1 ]; then echo /tmp/grade; else echo "$1"; fi
}

# in_sandbox MODE WORK SECONDS COMMAND...: COMMAND in WORK's sandbox, with a clean environment,
# ended after SECONDS of the clock (status 124; its pid namespace, all it started, with it). MODE
# build: WORK writable; check: only WORK's build/exercise-check, home and log writable, so a
# program checked cannot change the checker or the sources an exercise after it is built
# from. Every mode has /tmp of its own (the X server's socket folder shared) and the other
# submissions' folders hidden.
in_sandbox() {
    local mode=$1 work=$2 seconds=$3
    shift 3
    # In the foreground, so that Ctrl+C reaches the sandbox as it reaches this script.
    local limit=(timeout --foreground -k 5 "$seconds")
    local seen
    seen=$(inside "$work")
    local environment=(env -i PATH="$PATH" HOME="$seen/home" LANG=C.UTF-8
        DISPLAY="${display:-}" LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER="${GALLIUM_DRIVER:-llvmpipe}"
        MESA_SHADER_CACHE_DIR="$seen/home/.cache/mesa" GRADE_WORK="$seen"
        GRADE_TRIED="$seen/log/tried.log")
    if [ $sandboxed -eq 0 ]; then
        (cd "$work" && ulimit -f $file_limit && exec "${limit[@]}" "${environment[@]}" "$@")
        return
    fi
    local binds=(--ro-bind / / --dev /dev --proc /proc --tmpfs /tmp) hidden
    # Hidden: the users' homes (keys, mail, other work) and the grader's own repository; of the
    # pack, only the table and the references the checker reads, never its solutions.
    for hidden in /home /root "$root"; do
        [ ! -d "$hidden" ] || binds+=(--tmpfs "$hidden")
    done
    case "$out/" in /tmp/*) ;; *) binds+=(--tmpfs "$out") ;; esac
    binds+=(--ro-bind "$pack/exercises.txt" "$pack/exercises.txt"
        --ro-bind-try "$pack/references" "$pack/references")
    binds+=(--ro-bind "$out/tools" "$out/tools")
    if [ "$mode" = check ]; then
        binds+=(--ro-bind "$work" "$seen")
        for each in build/exercise-check home log; do
            binds+=(--bind "$work/$each" "$seen/$each")
        done
    else
        binds+=(--bind "$work" "$seen")
    fi
    binds+=(--bind "$work/x11" /tmp/.X11-unix --chdir "$seen")
    # No capability either: run by root, a process in the sandbox could otherwise mount the
    # file system writable again.
    binds+=(--unshare-net --unshare-pid --unshare-ipc --unshare-uts --die-with-parent
        --new-session --cap-drop ALL)
    # In the background (the X server), bwrap itself takes the job's process id.
    if [ -n "${as_job:-}" ]; then
        ulimit -f $file_limit
        exec "${limit[@]}" bwrap "${binds[@]}" "${environment[@]}" "$@"
    fi
    (ulimit -f $file_limit && exec "${limit[@]}" bwrap "${binds[@]}" "${environment[@]}" "$@")
}

# start_display WORK: a private Xvfb in WORK's sandbox, its number in display.
display=""
xvfb=""
start_display() {
    local work=$1 waited=0
    rm -f "$work/display"
    if [ $sandboxed -eq 1 ]; then
        as_job=1 in_sandbox build "$work" $submission_limit Xvfb -displayfd 3 \
            -screen 0 1280x1024x24 -nolisten tcp \
            3>"$work/display" >"$work/log/xvfb.log" 2>&1 &
    else
        Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" \
            >"$work/log/xvfb.log" 2>&1 &
    fi
    xvfb=$!
    until [ -s "$work/display" ]; do
        kill -0 "$xvfb" 2>/dev/null || return 1
        [ $waited -lt 100 ] || return 1
        sleep 0.1
        waited=$((waited + 1))
    done
    display=":$(head -n 1 "$work/display")"
}

stop_display() {
    [ -z "$xvfb" ] || { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null || true; }
    xvfb=""
}

# first_errors LOG: the compiler's first error lines of a build log, else its last lines.
first_errors() {
    if grep -q -E ':[0-9]+(:[0-9]+)?: (fatal )?error|undefined reference' "$1"; then
        grep -m 3 -E ':[0-9]+(:[0-9]+)?: (fatal )?error|undefined reference' "$1" |
            sed "s|^$2/||"
    else
        tail -n 20 "$1"
    fi
}

# verdict REPORT NAME WORD WORDS...: the verdict of NAME for the submission whose report folder
# is REPORT: its word into verdicts, its words into NAME.txt (kept to words_limit).
verdict() {
    local report=$1 name=$2 word=$3
    shift 3
    printf '%s|%s\n' "$name" "$word" >>"$report/verdicts"
    [ $# -eq 0 ] || printf '%s\n' "$*" | head -c $words_limit >"$report/$name.txt"
}

# word_of NAME FILE: the checker's verdict as one of the report's words, from its output.
word_of() {
    local line
    line=$(grep -m 1 -F "$1: " "$2" | cut -c $((${#1} + 3))-) || true
    case "$line" in
    right*) echo right ;;
    "nearly right"*) echo "nearly right" ;;
    wrong*) echo wrong ;;
    hangs*) echo hangs ;;
    waits*) echo waits ;;
    *) echo crashed ;;
    esac
}

# build_base WORK JOBS LESSONS...: the grader's tree as committed in WORK/tree, the checker
# of LESSONS built in WORK/build; WORK/base-status says ok, or failed and the logs say why.
build_base() {
    local work=$1 jobs=$2 seen generator=()
    shift 2
    seen=$(inside "$work")
    mkdir -p "$work"/{tree,build/exercise-check,home,log,x11}
    git -C "$root" archive HEAD | tar -x -C "$work/tree"
    command -v ninja >/dev/null && generator=(-G Ninja)
    if in_sandbox build "$work" "$submission_limit" cmake -S "$seen/tree" -B "$seen/build" \
        "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DEXERCISE_PACK="$pack" >"$work/log/configure.log" 2>&1 &&
        in_sandbox build "$work" "$submission_limit" cmake --build "$seen/build" \
            --target "$@" -j"$jobs" >"$work/log/base.log" 2>&1; then
        echo ok >"$work/base-status"
    else
        echo failed >"$work/base-status"
    fi
}

# grade_one SUBMISSION ID SHOWN: SUBMISSION built and checked in work/ID, its report in report/ID.
grade_one() {
    local submission=$1 id=$2 shown=$3
    local work=$out/work/$id report=$out/report/$id
    local name lesson file rest status started=$SECONDS left lessons="" kept
    rm -rf "$work" "$report"
    mkdir -p "$work"/{patches,lessons,apply,home/.cache/mesa,log,x11} "$report"
    kept=0
    : >"$report/verdicts"
    : >"$work/log/tried.log"
    printf '%s\n' "$shown" >"$report/name"
    # What the submission holds, as patches; nothing of it run.
    if [ -f "$submission" ]; then
        while IFS='|' read -r name lesson file rest; do
            split_patch "$submission" "$file" >"$work/patches/$name.patch"
            [ -s "$work/patches/$name.patch" ] || rm -f "$work/patches/$name.patch"
        done < <(rows)
    elif [ -d "$submission/exercise-work" ] || [ -f "$submission/exercise.sh" ]; then
        collect "$submission" "$work/patches" >/dev/null
    else
        while IFS='|' read -r name rest; do
            ! plain_file "$submission" "$name.patch" || cp "$submission/$name.patch" \
                "$work/patches/$name.patch"
        done < <(rows)
    fi
    while IFS='|' read -r name lesson file rest; do
        [ -f "$work/patches/$name.patch" ] || continue
        lesson_to "$file" "$work/lessons/$name" || rm -f "$work/patches/$name.patch"
        case " $lessons " in *" exercise_$lesson "*) ;; *) lessons="$lessons exercise_$lesson" ;; esac
    done < <(rows)
    # The grader's tree as committed and the checker built, copied from the one built for
    # all (in the sandbox), else built here, for the lessons attempted.
    local base=ok iw
    iw=$(inside "$work")
    if [ -n "$lessons" ]; then
        if [ $sandboxed -eq 1 ]; then
            cp -a "$out/work/.base/tree" "$out/work/.base/build" "$work/"
            cp "$out/work/.base/log/configure.log" "$out/work/.base/log/base.log" "$work/log/"
            base=$(cat "$out/work/.base/base-status")
        else
            # shellcheck disable=SC2086
            build_base "$work" "$build_jobs" $lessons
            base=$(cat "$work/base-status")
        fi
        start_display "$work" || base=display
    fi
    while IFS='|' read -r name lesson file _ _ rest; do
        if [ ! -f "$work/patches/$name.patch" ]; then
            verdict "$report" "$name" "not attempted"
            continue
        fi
        left=$((submission_limit - (SECONDS - started)))
        if [ $left -le 5 ]; then
            verdict "$report" "$name" hangs "$name: hangs: not checked, the submission's" \
                "$((submission_limit / 60)) minutes were used up before it."
            continue
        fi
        if [ "$base" = failed ]; then
            verdict "$report" "$name" "does not build" "$name: does not build: the checker" \
                "did not build for this submission:" "$(tail -n 20 "$work/log/configure.log" \
                    "$work/log/base.log" 2>/dev/null)"
            continue
        fi
        if [ "$base" = display ]; then
            verdict "$report" "$name" crashed "$name: not checked: the X server did not start:" \
                "$(tail -n 5 "$work/log/xvfb.log")"
            continue
        fi
        # The lesson's source with the submission's change, patched in the sandbox too: a
        # patch names files, and patch is told the one file it may change.
        cp "$work/lessons/$name" "$work/apply/$name"
        rm -f "$work/apply/$name.rej"
        if [ -s "$work/patches/$name.patch" ] &&
            ! in_sandbox build "$work" 30 patch -f --no-backup-if-mismatch \
                -r "$iw/apply/$name.rej" "$iw/apply/$name" "$iw/patches/$name.patch" \
                >"$work/log/$name.patch.log" 2>&1; then
            verdict "$report" "$name" "does not build" "$name: does not build: the change" \
                "does not apply to the lesson's $file:" "$(head -n 5 "$work/log/$name.patch.log")"
            continue
        fi
        cp "$work/apply/$name" "$work/tree/$file"
        status=0
        in_sandbox build "$work" $((left < build_limit ? left : build_limit)) cmake \
            --build "$iw/build" --target "exercise_$lesson" -j"$build_jobs" \
            >"$work/log/$name.build.log" 2>&1 || status=$?
        if [ $status -eq 124 ]; then
            verdict "$report" "$name" "does not build" "$name: does not build: the build" \
                "took more than $build_limit seconds."
            continue
        elif [ $status -ne 0 ]; then
            verdict "$report" "$name" "does not build" "$name: does not build. The compiler's" \
                "first errors:" "$(first_errors "$work/log/$name.build.log" "$iw/tree")"
            continue
        fi
        left=$((submission_limit - (SECONDS - started)))
        set +e
        in_sandbox check "$work" $((left < check_limit ? left : check_limit)) \
            env LD_PRELOAD="$out/tools/tried.so" "$iw/build/exercises/exercise_$lesson" \
            check "$name" </dev/null 2>&1 | head -c $words_limit >"$report/$name.txt"
        status=${PIPESTATUS[0]}
        set -e
        if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
            verdict "$report" "$name" hangs
            echo "$name: hangs: the check did not end within its limit." >>"$report/$name.txt"
        else
            verdict "$report" "$name" "$(word_of "$name" "$report/$name.txt")"
        fi
        sed -i "s|$iw/build/|work/$id/build/|g" "$report/$name.txt"
        for each in "$work/build/exercise-check/$name"-[0-9]*-compare.png; do
            [ ! -f "$each" ] || mv "$each" "$report/"
        done
        # The program's own output stays in the work folder, 1 MB in all for the submission.
        for each in "$work/build/exercise-check/$name"-[0-9]*.output \
            "$work/build/exercise-check/$name"-[0-9]*.errors; do
            [ -f "$each" ] || continue
            truncate -s "<$((output_limit - kept))" "$each"
            kept=$((kept + $(stat -c %s "$each")))
        done
        sed -i 's/(the first 1 MB is in /(the first part, as much as the submission'"'"'s 1 MB of output keeps, is in /' \
            "$report/$name.txt"
    done < <(rows)
    stop_display
    # What it tried outside its folder, once a line.
    LC_ALL=C sort -u "$work/log/tried.log" | head -n 20 >"$report/tried"
    # The sources and the build stay for a look; the objects go (most of the disk).
    [ ! -d "$work/build" ] || find "$work/build" -name '*.o' -delete
}

# csv_field TEXT: TEXT as one CSV field.
csv_field() {
    case "$1" in
    *[,\"]* | *$'\n'*) printf '"%s"' "${1//\"/\"\"}" ;;
    *) printf '%s' "$1" ;;
    esac
}

# html TEXT: TEXT with &, <, >, " and ' escaped, into escaped (no subshell: the reports call
# it for every cell).
html() {
    escaped=${1//&/&amp;}
    escaped=${escaped//</&lt;}
    escaped=${escaped//>/&gt;}
    escaped=${escaped//\"/&quot;}
    escaped=${escaped//\'/&#39;}
}

# html_file FILE: FILE escaped as html does, the characters XML 1.0 does not allow and bytes
# that are no UTF-8 left out.
html_file() {
    LC_ALL=C tr -d '\000-\010\013\014\016-\037' <"$1" | iconv -f UTF-8 -t UTF-8 -c |
        sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/"/\&quot;/g' \
            -e "s/'/\&#39;/g"
}

# tried_words REPORT: what the submission tried, in one line of plain words.
tried_words() {
    awk '
        $1 == "write" { w = w (w ? ", " : "") $2 }
        $1 == "remove" || $1 == "rename" { r = r (r ? ", " : "") $2 }
        $1 == "socket" || $1 == "connect" { $1 = $1; n = n (n ? ", " : "") $0 }
        END {
            s = ""
            if (w) s = "wrote outside its folder: " w
            if (r) s = s (s ? "; " : "") "removed outside its folder: " r
            if (n) s = s (s ? "; " : "") "opened the network: " n
            print s
        }' "$1/tried"
}

# The reports, from every submission's verdicts: grades.csv, grades.xml, index.html.
reports() {
    local ids=("$@") id name word got row total sandbox_words names=() all_points=() p i
    local -A verdicts=() totals=() tried=() shown=()
    local name_ points_ any_points=0 failures skipped class
    while IFS='|' read -r name_ _ _ _ _ _ points_ _; do
        names+=("$name_")
        all_points+=("${points_:-}")
        [ -z "$points_" ] || any_points=1
    done < <(rows)
    for id in "${ids[@]}"; do
        while IFS='|' read -r name word; do
            verdicts[$id|$name]=$word
        done <"$out/report/$id/verdicts"
        for name in "${names[@]}"; do
            [ -n "${verdicts[$id|$name]:-}" ] || verdicts[$id|$name]="not attempted"
        done
        tried[$id]=$(tried_words "$out/report/$id")
        IFS= read -r "shown[$id]" <"$out/report/$id/name" || true
    done
    sandbox_words="sandboxed (bubblewrap)"
    [ $sandboxed -eq 1 ] || sandbox_words="NOT sandboxed (--unsandboxed)"

    {
        printf 'submission'
        for name in "${names[@]}"; do printf ',%s' "$name"; done
        if [ $any_points -eq 1 ]; then
            for name in "${names[@]}"; do printf ',%s points' "$name"; done
        fi
        printf ',total,tried,sandbox\n'
        for id in "${ids[@]}"; do
            csv_field "${shown[$id]}"
            total=0
            row=""
            for ((i = 0; i < ${#names[@]}; i++)); do
                word=${verdicts[$id|${names[i]}]}
                printf ',%s' "$word"
                got=0
                if [ $any_points -eq 1 ]; then
                    p=${all_points[i]:-0}
                    # Nearly right is half the points, rounded down.
                    [ "$word" = right ] && got=$p
                    [ "$word" = "nearly right" ] && got=$((p / 2))
                    row="$row,$got"
                elif [ "$word" = right ]; then
                    got=1
                fi
                total=$((total + got))
            done
            totals[$id]=$total
            printf '%s,%s,' "$row" "$total"
            csv_field "${tried[$id]}"
            printf ',%s\n' "$sandbox_words"
        done
    } >"$out/grades.csv"

    {
        echo '<?xml version="1.0" encoding="UTF-8"?>'
        html "exercises of $(basename "$pack")"
        echo "<testsuites name=\"$escaped\">"
        for id in "${ids[@]}"; do
            failures=0
            skipped=0
            for name in "${names[@]}"; do
                case "${verdicts[$id|$name]}" in
                right) ;;
                "not attempted") skipped=$((skipped + 1)) ;;
                *) failures=$((failures + 1)) ;;
                esac
            done
            html "${shown[$id]}"
            printf '  <testsuite name="%s" tests="%s" failures="%s" errors="0" skipped="%s">\n' \
                "$escaped" "${#names[@]}" $failures $skipped
            html "${tried[$id]}"
            printf '    <properties><property name="sandbox" value="%s"/>' "$sandbox_words"
            printf '<property name="tried" value="%s"/></properties>\n' "$escaped"
            for name in "${names[@]}"; do
                word=${verdicts[$id|$name]}
                printf '    <testcase classname="%s" name="%s">' "$id" "$name"
                case "$word" in
                right) ;;
                "not attempted") printf '<skipped message="not attempted"/>' ;;
                *)
                    printf '<failure message="%s" type="%s">' "$word" "$word"
                    [ ! -f "$out/report/$id/$name.txt" ] || html_file "$out/report/$id/$name.txt"
                    printf '</failure>'
                    ;;
                esac
                printf '</testcase>\n'
            done
            echo '  </testsuite>'
        done
        echo '</testsuites>'
    } >"$out/grades.xml"

    {
        printf '%s\n' '<!DOCTYPE html>' \
            '<html lang="en"><head><meta charset="utf-8"><title>Grades</title>' '<style>' \
            'body { font-family: sans-serif; }' 'table { border-collapse: collapse; }' \
            'td, th { border: 1px solid #aaa; padding: 2px 6px; }' \
            '.right { background: #cfc; } .nearly { background: #efc; }' \
            '.wrong { background: #fcc; } .broken { background: #fc9; } .none { color: #888; }' \
            'pre { white-space: pre-wrap; }' '</style></head><body>'
        html "$(basename "$pack")"
        echo "<h1>Grades: $escaped</h1>"
        echo "<p>The run was $sandbox_words.</p>"
        echo '<table><tr><th>submission</th>'
        for name in "${names[@]}"; do echo "<th>$name</th>"; done
        echo '<th>total</th><th>tried</th></tr>'
        for id in "${ids[@]}"; do
            html "${shown[$id]}"
            echo "<tr><td>$escaped</td>"
            for name in "${names[@]}"; do
                word=${verdicts[$id|$name]}
                class=broken
                case "$word" in
                right) class=right ;;
                "nearly right") class=nearly ;;
                wrong) class=wrong ;;
                "not attempted") class=none ;;
                esac
                if [ -f "$out/report/$id/$name.txt" ]; then
                    exercise_page "$id" "$name" "$word" "${shown[$id]}"
                    echo "<td class=\"$class\"><a href=\"report/$id/$name.html\">$word</a></td>"
                else
                    echo "<td class=\"$class\">$word</td>"
                fi
            done
            html "${tried[$id]}"
            echo "<td>${totals[$id]}</td><td>$escaped</td></tr>"
        done
        echo '</table></body></html>'
    } >"$out/index.html"
}

# exercise_page ID NAME WORD SHOWN: report/ID/NAME.html, the verdict's words and pictures.
exercise_page() {
    local id=$1 name=$2 word=$3 each
    {
        echo '<!DOCTYPE html><html lang="en"><head><meta charset="utf-8">'
        echo "<title>$name</title></head><body>"
        html "$4"
        echo "<h1>$escaped: $name: $word</h1>"
        echo "<pre>"
        html_file "$out/report/$id/$name.txt"
        echo "</pre>"
        for each in "$out/report/$id/$name"-[0-9]*-compare.png; do
            [ -f "$each" ] || continue
            echo "<p><img src=\"${each##*/}\" alt=\"${each##*/}\"></p>"
        done
        echo '<p><a href="../../index.html">All grades</a></p></body></html>'
    } >"$out/report/$id/$name.html"
}

grade() {
    local jobs="" subs=() unsandboxed=0
    out=$root/build-grade
    while [ $# -gt 0 ]; do
        case "$1" in
        --pack) [ $# -ge 2 ] || usage && use_pack "$2" && shift 2 ;;
        --out) [ $# -ge 2 ] || usage && out=$2 && shift 2 ;;
        --jobs) [ $# -ge 2 ] || usage && jobs=$2 && shift 2 ;;
        --unsandboxed) unsandboxed=1 && shift ;;
        --) shift && subs+=("$@") && break ;;
        -*) usage ;;
        *) subs+=("$1") && shift ;;
        esac
    done
    [ ${#subs[@]} -gt 0 ] || usage
    case "$jobs" in "") jobs=$(($(getconf _NPROCESSORS_ONLN) / 2)) ;; *[!0-9]* | 0) usage ;; esac
    [ "$jobs" -ge 1 ] || jobs=1
    build_jobs=1
    [ "$jobs" -gt 1 ] || build_jobs=2
    local each
    for each in "${subs[@]}"; do
        [ -e "$each" ] || fail "no submission '$each'"
    done
    if ! sandbox_ready; then
        [ $unsandboxed -eq 1 ] || fail "bubblewrap (bwrap) cannot make a sandbox here, so a" \
            "submission's code would run with all your rights. Install it (Debian and Ubuntu:" \
            "sudo apt-get install bubblewrap) on a system with user namespaces, or, for code" \
            "you trust, grade with --unsandboxed."
        sandboxed=0
        echo "exercise.sh: bubblewrap cannot make a sandbox here: grading without one" \
            "(--unsandboxed); every report says so." >&2
    elif [ $unsandboxed -eq 1 ]; then
        sandboxed=0
    fi
    for each in cmake patch Xvfb timeout; do
        command -v $each >/dev/null || fail "$each is missing, which grading needs"
    done
    mkdir -p "$out/tools"
    out=$(cd "$out" && pwd)
    # The sandbox hides the folder of the results from every submission.
    case "$root/" in "$out"/*) fail "--out $out holds the lessons: choose a folder outside them" ;; esac
    case "$pack/" in "$out"/*) fail "--out $out holds the pack: choose a folder outside it" ;; esac
    cc -O2 -shared -fPIC -o "$out/tools/tried.so" "$root/exercises/grade/tried.c" -ldl ||
        fail "the logger of what a submission tries did not build"
    # Each submission's folder name: its own name, made plain and unique.
    local ids=() id n used=" " i=0 running=0
    for each in "${subs[@]}"; do
        id=$(basename -- "${each%/}")
        id=${id%.patch}
        id=$(printf '%s' "$id" | LC_ALL=C tr -c 'A-Za-z0-9._-' '_')
        case "$id" in .* | "") id="_$id" ;; esac
        n=1
        while [[ "$used" == *" $id "* ]] || [[ "$used" == *" $id-$n "* && $n -gt 1 ]]; do
            n=$((n + 1))
            id=${id%-[0-9]*}-$n
        done
        used="$used$id "
        ids+=("$id")
    done
    if [ $sandboxed -eq 1 ]; then
        local targets
        targets=$(rows | cut -d'|' -f2 | sort -u | sed 's/^/exercise_/')
        rm -rf "$out/work/.base"
        echo "Building the checker once for all, in $out/work/.base."
        # shellcheck disable=SC2086
        build_base "$out/work/.base" "$jobs" $targets
    fi
    echo "Grading ${#subs[@]} submission(s), $jobs at a time, into $out" \
        "($([ $sandboxed -eq 1 ] && echo sandboxed || echo NOT sandboxed))."
    for ((i = 0; i < ${#subs[@]}; i++)); do
        each=$(realpath -- "${subs[i]}")
        (
            trap - EXIT
            grade_one "$each" "${ids[i]}" "$(basename -- "${subs[i]%/}")"
            echo "  ${subs[i]}: done"
        ) &
        running=$((running + 1))
        if [ $running -ge "$jobs" ]; then
            wait -n || true
            running=$((running - 1))
        fi
    done
    wait
    reports "${ids[@]}"
    echo "The grades: $out/grades.csv, $out/grades.xml and $out/index.html."
}

# classroom: the autograding.json of a hosted classroom: a test an exercise, its check.
classroom() {
    while [ $# -gt 0 ]; do
        case "$1" in
        --pack) [ $# -ge 2 ] || usage && use_pack "$2" && shift 2 ;;
        *) usage ;;
        esac
    done
    local name points first=1 check="./exercise.sh check"
    # A pack of the teacher's is checked where it lies in the assignment's repository: its path
    # there, inside this one, or else exercises/packs/ and its folder's name, said on stderr.
    if [ "$pack" != "$root/exercises" ]; then
        local where=${pack#"$root"/}
        if [ "$where" = "$pack" ]; then
            where=exercises/packs/$(basename "$pack")
            echo "exercise.sh: the run lines take the pack from $where: put it there in the" \
                "assignment's repository, its references with it." >&2
        fi
        case "$where" in
        *[!A-Za-z0-9._/-]*) fail "the pack's path, $where, needs quoting in a run line: give" \
            "it a folder name of letters, digits, dots, dashes and underscores" ;;
        esac
        check="./exercise.sh check --pack $where"
    fi
    # What the check needs on the hosted runner (Ubuntu): the build packages, Ninja, Xvfb, patch.
    local setup="sudo apt-get update && sudo apt-get install -y cmake make g++ pkg-config"
    setup="$setup libgl-dev libglu1-mesa-dev freeglut3-dev libgl1-mesa-dri ninja-build xvfb patch"
    echo '{'
    echo '  "tests": ['
    while IFS='|' read -r name _ _ _ _ _ points _; do
        [ $first -eq 1 ] || echo ','
        first=0
        printf '    {\n'
        printf '      "name": "%s",\n' "$name"
        printf '      "setup": "%s",\n' "$setup"
        printf '      "run": "%s %s",\n' "$check" "$name"
        printf '      "input": "",\n'
        printf '      "output": "",\n'
        printf '      "comparison": "included",\n'
        printf '      "timeout": 10,\n'
        printf '      "points": %s\n' "${points:-1}"
        printf '    }'
    done < <(rows)
    echo
    echo '  ]'
    echo '}'
}

usage() {
    echo "usage: $me handin [--pack DIR] FOLDER |" \
        "grade [--pack DIR] [--out FOLDER] [--jobs N] [--unsandboxed] SUBMISSION... |" \
        "classroom [--pack DIR]" >&2
    exit 2
}

[ $# -ge 1 ] || usage
command=$1
shift
case "$command" in
handin | grade | classroom) "$command" "$@" ;;
*) usage ;;
esac
