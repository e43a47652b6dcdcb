#!/usr/bin/env bash
# ./exercise.sh list | start NAME | check NAME | solution NAME
# The lessons' exercises, two a lesson (docs/exercises.md has their tasks):
#   list            the exercises' names, one a line
#   start NAME      the lesson's source becomes the exercise's starting point: the lesson's
#                   code for it taken out, a TODO in its place (docs/exercises/NAME.patch)
#   check NAME      builds the tree as it is in build-exercise/ (Release), takes the
#                   exercise's pictures of the program as docs/screenshots.sh takes the
#                   lesson's, and compares them with those of the lesson as it is
#                   (docs/exercises/NAME-N.png); "right", or each difference and a hint
#   solution NAME   the lesson's own code, as a change to the starting point (patch -p1 takes it)
# For the lessons' maintainer: ./exercise.sh references [NAME...] takes the pictures of the
# lessons as they are into docs/exercises/; after a change to what a program draws, run it.
#
# list, start and solution need bash and patch; check and references need Linux and what
# docs/screenshots.sh needs (Xvfb, xdotool, xwd, ImageMagick).
set -eu
root=$(cd "$(dirname "$0")" && pwd)
exercises=$root/docs/exercises
build=$root/build-exercise

# NAME|the file its starting point changes|its pictures, ";" between them
# A picture is docs/screenshots.sh --picture's "PROGRAM [ARGUMENT...]" (the file left out):
#   wirebox [WxH] KEY...      the keys typed after the start, K*N for N presses of K
#   twinball STEP [KEY...]    the keys at step 0, the window at that step of the motion
#   checkerball STEP WxH      a window of that size, at that step
#   typeplate [WxH]           600 x 300 after a resize to 400 x 200 and back, or resized to WxH
# The steps, keys and sizes are those of the lessons' own pictures.
#
# Every picture is compared exactly, pixel for pixel, with no tolerance: the lesson's pictures
# are exact (two runs give the same files), and the right solutions written in other ways
# that were tried draw every pixel the same (tests/data/exercises/ keeps them): a turn as the
# opposite angle about the opposite axis, as a - 360 or a + 720 degrees, -270 for 90 and -352
# for 8; the scale of 2 after the turns instead of before them (a factor of 2 is exact in
# floating point); the strips counted in integers; the viewport centred as (w - w s) / 2;
# glRasterPos3f for glRasterPos2f. A tolerance of one pixel would pass a viewport one pixel off.
table=(
    "wirebox-projection|wirebox/wirebox.cpp|wirebox;wirebox p;wirebox e e e"
    "wirebox-turns|wirebox/wirebox.cpp|wirebox X*9;wirebox Y*9;wirebox Z*9;wirebox X*9 Y*9 Z*9"
    "twinball-list|twinball/ball.cpp|twinball 0;twinball 1 r"
    "twinball-floor|twinball/ball.cpp|twinball 11;twinball 30;twinball 80"
    "checkerball-transform|checkerball/checkerball.cpp|checkerball 10 300x300;checkerball 40 300x300"
    "checkerball-culling|checkerball/checkerball.cpp|checkerball 10 300x300;checkerball 15 300x300"
    "typeplate-drawtext|typeplate/typeplate.cpp|typeplate;typeplate 400x200"
    "typeplate-marker|typeplate/typeplate.cpp|typeplate;typeplate 400x200"
)

fail() {
    echo "exercise.sh: $*" >&2
    exit 1
}

usage() {
    echo "usage: ./exercise.sh list | start NAME | check NAME | solution NAME" >&2
    exit 2
}

# find_exercise NAME: sets name, file and pictures from the table.
find_exercise() {
    local entry
    for entry in "${table[@]}"; do
        IFS='|' read -r name file pictures <<<"$entry"
        [ "$name" = "$1" ] && return 0
    done
    fail "no exercise '$1' (./exercise.sh list names them)"
}

# hint NAME: what a difference in the pictures of NAME usually means.
hint() {
    case "$1" in
    wirebox-projection)
        echo "A cube too small, too large or off centre: the frustum's or the box's bounds, or" \
            "the viewport's corner and size; nothing at all: near and far planes that leave" \
            "the cube outside them." ;;
    wirebox-turns)
        echo "Each turn alone right and all three wrong: the order of the calls (the call" \
            "nearest the faces turns a vertex first); one turn wrong alone: its axis or its sign." ;;
    twinball-list)
        echo "Rings or stripes instead of checks: the colour takes turns at every pair, on" \
            "through all the strips; gaps or a ring missing: the latitudes of the strips;" \
            "wrong colours after r: the colours come from redLevel and greyLevel." ;;
    twinball-floor)
        echo "The ball lower than the lesson's at step 11: the floor test or the ball put back" \
            "onto Y_MIN; right at 11 and wrong later: the speed it rises with" \
            "(REBOUND_VELOCITY, the same at every contact)." ;;
    checkerball-transform)
        echo "The ball at the wrong place or its checks turned the wrong way: the order of the" \
            "calls (the call nearest glCallList acts on the vertices first); too small or an" \
            "egg: the scale." ;;
    checkerball-culling)
        echo "Both halves over each other: culling is off; the near half seen from outside:" \
            "the wrong faces culled (GL_FRONT for GL_BACK, or the winding taken as" \
            "counter-clockwise)." ;;
    typeplate-drawtext)
        echo "No text: no raster position or no glyphs; a line at the wrong place:" \
            "glRasterPos2f's coordinates; letters missing or doubled: the loop over the" \
            "characters." ;;
    typeplate-marker)
        echo "A black marker: red set after its raster position, or not at all; every line" \
            "red: the colour not black again at the end of the repaint." ;;
    esac
}

# task NAME: the exercise's section of docs/exercises.md, its heading left out.
task() {
    awk -v heading="### $1" '
        $0 == heading { on = 1; next }
        on && /^##/ { exit }
        on { print }' "$root/docs/exercises.md" 2>/dev/null || true
}

list() {
    local entry
    for entry in "${table[@]}"; do
        echo "${entry%%|*}"
    done
}

start() {
    find_exercise "$1"
    if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git -C "$root" diff --quiet -- "$file" ||
            fail "$file has changes of yours that are not committed; commit them, or take" \
                "them back with: git checkout -- $file"
    fi
    patch -d "$root" -p1 -F0 --dry-run <"$exercises/$name.patch" >/dev/null 2>&1 ||
        fail "$file is not the lesson's source (another exercise started on it?);" \
            "git checkout -- $file brings the lesson back"
    patch -d "$root" -p1 -F0 -s <"$exercises/$name.patch"
    echo "$file is the starting point of $name now."
    task "$name"
    echo "When it is written: ./exercise.sh check $name"
    echo "The lesson's source back (your code gone): git checkout -- $file"
}

# solution NAME: the starting-point patch read backwards, each change's removed lines first.
solution() {
    find_exercise "$1"
    echo "The lesson's own code for $name in $file, as a change to the starting point"
    echo "(./exercise.sh solution $name | patch -p1 makes the starting point the lesson again):"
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
        END { flush() }' "$exercises/$name.patch"
}

# build PROGRAM: the tree as it is, built in build-exercise/ like the default preset (Release,
# no tests) with the stepper; on an error, the compiler's first error lines.
build_tree() {
    local log=$build/build.log
    mkdir -p "$build"
    if [ ! -f "$build/CMakeCache.txt" ]; then
        if ! cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
            -DLESSON_PICTURES=ON >"$log" 2>&1; then
            cat "$log" >&2
            fail "build-exercise/ did not configure"
        fi
    fi
    if ! cmake --build "$build" --target "$1" stepper -j"$(nproc)" >"$log" 2>&1; then
        echo "The program does not build; the compiler's first errors:" >&2
        if grep -q -E ':[0-9]+(:[0-9]+)?: (fatal )?error' "$log"; then
            grep -m 3 -E ':[0-9]+(:[0-9]+)?: (fatal )?error' "$log" | sed "s|^$root/||" >&2
        else
            tail -n 20 "$log" >&2
        fi
        echo "(all of it: build-exercise/build.log)" >&2
        exit 1
    fi
}

# describe PICTURE: the picture's steps, keys and size in words.
describe() {
    local words
    read -r -a words <<<"$1"
    case "${words[0]}" in
    wirebox) [ ${#words[@]} -gt 1 ] && printf '%s, ' "${words[@]:1}" | sed 's/^/wirebox after /; s/, $//' ||
        echo "wirebox at the start" ;;
    twinball) echo "twinball at step ${words[1]}${words[2]:+, after ${words[*]:2}}" ;;
    checkerball) echo "checkerball at step ${words[1]}, ${words[2]}" ;;
    typeplate) [ ${#words[@]} -gt 1 ] && echo "typeplate resized to ${words[1]}" ||
        echo "typeplate at 600x300 after a resize to 400x200 and back" ;;
    esac | sed 's/\*\([0-9]*\)/ × \1/g'
}

# shoot DIR: the exercise's pictures of the program in build-exercise/, DIR/NAME-N.png. They
# are taken into a folder of their own first: --picture's words are split at blanks, and the
# tree's path may hold some.
shoot() {
    local arguments=() picture n=0 pictures_list shots
    shots=$(mktemp -d /tmp/exercise-shots.XXXXXX)
    IFS=';' read -r -a pictures_list <<<"$pictures"
    for picture in "${pictures_list[@]}"; do
        n=$((n + 1))
        arguments+=(--picture "${picture%% *} $shots/$name-$n.png${picture#"${picture%% *}"}")
    done
    if ! "$root/docs/screenshots.sh" --bin "$build/bin" --stepper "$build/docs/stepper.so" \
        "${arguments[@]}" >"$build/pictures.log" 2>&1; then
        rm -rf "$shots"
        tail -n 5 "$build/pictures.log" >&2
        fail "the program gave no picture (did it stop, or not open its window?)"
    fi
    cp "$shots/$name"-*.png "$1/"
    rm -rf "$shots"
}

# count MASK: the number of white pixels of a black and white picture.
count() {
    convert "$1" -colorspace gray -format '%[fx:round(mean*w*h)]' info:
}

# differ A B MASK: MASK white where A and B differ.
differ() {
    compare -metric AE "$1" "$2" -compose src -highlight-color white -lowlight-color black \
        "$3" 2>/dev/null || [ $? -eq 1 ]
}

# compare_picture N EXPECTED SEEN DESCRIPTION: 0 when SEEN is EXPECTED pixel for pixel; else
# the difference reported and the side-by-side picture written.
compare_picture() {
    local n=$1 expected=$2 seen=$3 what=$4 size_e size_s differing pixels box x y w h
    local sheet=$build/check/$name-$n-difference.png
    size_e=$(identify -format '%wx%h' "$expected")
    size_s=$(identify -format '%wx%h' "$seen")
    if [ "$size_e" != "$size_s" ]; then
        echo "picture $n ($what): $size_s pixels, expected $size_e"
        return 1
    fi
    differ "$expected" "$seen" "$work/differ.png"
    differing=$(count "$work/differ.png")
    [ "$differing" -eq 0 ] && return 0
    # The box around the differing pixels, counted from the picture's top-left pixel (0, 0).
    box=$(convert "$work/differ.png" -bordercolor black -border 1 -format '%@' info:)
    IFS='x+' read -r w h x y <<<"$box"
    x=$((x - 1)) y=$((y - 1))
    pixels="$differing pixels differ"
    [ "$differing" -eq 1 ] && pixels="1 pixel differs"
    echo "picture $n ($what): $pixels, within x $x to $((x + w - 1)), y $y to $((y + h - 1))" \
        "(from the top-left corner)"
    if [ "$(convert "$seen" -format '%k' info:)" -eq 1 ]; then
        echo "  yours is the background colour alone: nothing was drawn where the window shows it"
    fi
    compare "$expected" "$seen" -compose src -highlight-color red -lowlight-color '#303030' \
        "$work/marked.png" 2>/dev/null || true
    montage -label expected "$expected" -label seen "$seen" \
        -label 'difference (red)' "$work/marked.png" -tile 3x1 -geometry +6+6 \
        -background '#202020' -fill '#e8e8e8' -font DejaVu-Sans -pointsize 13 \
        -strip "$sheet"
    echo "  expected | seen | difference: ${sheet#"$root"/}"
    return 1
}

check() {
    local program n=0 wrong=0 picture pictures_list
    find_exercise "$1"
    command -v Xvfb >/dev/null ||
        fail "check takes the program's pictures on a private Xvfb, which Linux has; here" \
            "the program runs (./run.sh) and ./exercise.sh solution shows the lesson's code"
    program=${pictures%% *}
    build_tree "$program"
    work=$(mktemp -d /tmp/exercise.XXXXXX)
    trap 'rm -rf "$work"' EXIT
    rm -rf "$build/check"
    mkdir -p "$build/check"
    shoot "$build/check"
    IFS=';' read -r -a pictures_list <<<"$pictures"
    for picture in "${pictures_list[@]}"; do
        n=$((n + 1))
        compare_picture "$n" "$exercises/$name-$n.png" "$build/check/$name-$n.png" \
            "$(describe "$picture")" || wrong=1
    done
    if [ "$wrong" = 0 ]; then
        echo "right"
        return 0
    fi
    echo "Hint: $(hint "$name")"
    return 1
}

# references [NAME...]: the pictures of the lessons as they are, for every exercise or those
# named, taken as check takes them, into docs/exercises/NAME-N.png.
references() {
    local names=("$@") each
    [ ${#names[@]} -gt 0 ] || read -r -a names <<<"$(list | tr '\n' ' ')"
    for each in "${names[@]}"; do
        find_exercise "$each"
        if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
            git -C "$root" diff --quiet -- "$file" ||
                fail "$file has changes: the references are the lesson's pictures as committed"
        fi
        patch -d "$root" -p1 -F0 --dry-run <"$exercises/$name.patch" >/dev/null 2>&1 ||
            fail "docs/exercises/$name.patch does not apply to $file"
        build_tree "${pictures%% *}"
        rm -f "$exercises/$name"-[0-9]*.png
        shoot "$exercises"
        echo "docs/exercises/$name-*.png"
    done
}

[ $# -ge 1 ] || usage
case "$1" in
list) [ $# -eq 1 ] || usage && list ;;
start | check | solution) [ $# -eq 2 ] || usage && "$1" "$2" ;;
references) shift && references "$@" ;;
*) usage ;;
esac
