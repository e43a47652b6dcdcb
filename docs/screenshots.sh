#!/usr/bin/env bash
# docs/screenshots.sh
# Takes the README's screenshots from real runs of the programs built in build/, under a
# private Xvfb. Needs xvfb, xdotool, x11-apps (xwd), imagemagick, tmux and fonts-dejavu.
set -eu
cd "$(dirname "$0")/.."
out=docs
bin=build/bin

shot() { # shot TITLE FILE: the window's picture as PNG
    local id
    id=$(xdotool search --name "^$(printf '%s' "$1" | sed 's/[][()]/\\&/g')\$" | head -n 1)
    xwd -silent -id "$id" | /usr/bin/convert xwd:- "$out/$2"
}

keys() { # keys TITLE KEY...: keys typed into the window
    local title=$1 id
    shift
    id=$(xdotool search --name "^$(printf '%s' "$title" | sed 's/[][()]/\\&/g')\$" | head -n 1)
    xdotool windowmove "$id" 20 20
    for key in "$@"; do
        xdotool key --window "$id" "$key"
        sleep 0.05
    done
    sleep 0.5
}

main() {
    tmux kill-session -t shots 2>/dev/null || true
    tmux new-session -d -s shots -x 80 -y 30 "$bin/wirebox"
    sleep 1.5
    keys "Vantu goes OpenGL" Y Y Y Y Y Y X X X X
    shot "Vantu goes OpenGL" wirebox.png
    tmux kill-session -t shots

    "$bin/checkerball" &
    local pid=$!
    sleep 1.5
    keys "Hopsel (Original)"
    shot "Hopsel (Original)" checkerball.png
    kill "$pid"
    wait "$pid" 2>/dev/null || true

    "$bin/typeplate" &
    pid=$!
    sleep 1.5
    keys "GLUT bitmap fonts (Single buffered)" # no keys: moves the window onto the screen
    shot "GLUT bitmap fonts (Single buffered)" typeplate.png
    kill "$pid"
    wait "$pid" 2>/dev/null || true

    # twinball: the window and, from the same moment, its console mirror as the terminal
    # shows it (the pane's text, set in a monospace font).
    tmux new-session -d -s shots -x 49 -y 26 "LC_ALL=C.UTF-8 $bin/twinball"
    sleep 1
    tmux send-keys -t shots k
    sleep 1
    keys "conHopsel [toggle (r)ed,(c)onsole,(b)all]" c
    sleep 0.3
    keys "conHopsel [toggle (r)ed,(c)onsole,(b)all]"
    shot "conHopsel [toggle (r)ed,(c)onsole,(b)all]" twinball.png
    local pane=""
    # The pane's 25 lines drawn at their places on a canvas the size of the console.
    pane=$(tmux capture-pane -p -t shots | sed 's/ /\xc2\xa0/g; s/^$/\xc2\xa0/')
    /usr/bin/convert -size 430x455 xc:black -font DejaVu-Sans-Mono -pointsize 14 -fill '#c0c0c0' \
        -annotate +8+20 "$pane" "$out/twinball-console.png"
    tmux kill-session -t shots
}

if [ -z "${DISPLAY:-}" ] || [ "${1:-}" != "--here" ]; then
    exec tests/support/with-display "$0" --here
fi
main
