#!/usr/bin/env bash
# bench/terminals.sh [xterm|urxvt|st|kitty|alacritty|xfce4-terminal|tmux ...]
# twinball's console mirror in real terminal emulators, all Debian packages, on a private Xvfb:
# prints one table row per terminal (bench/terminals.py says what each column measures).
# Installs what is missing and builds twinball (Release, build/) and the benchmark's swap
# counter (build-bench/). Not part of the tests: it takes about a minute a terminal, and its
# CPU figures want a machine with nothing else running.
set -eu
cd "$(dirname "$0")/.."
if [ -z "${TERMINALS_UNDER_DISPLAY:-}" ]; then
    . scripts/packages.sh
    install_missing "${BUILD_PACKAGES[@]}" "${TERMINAL_PACKAGES[@]}"
    cmake --preset default >/dev/null
    cmake --build --preset default --target twinball >&2
    cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
    cmake --build build-bench --target bench_swapcount >&2
    TERMINALS_UNDER_DISPLAY=1 exec tests/support/with-display "$0" "$@"
fi
exec python3 bench/terminals.py "$PWD/build/bin" "$PWD/build-bench/bench/libbench_swapcount.so" "$@"
