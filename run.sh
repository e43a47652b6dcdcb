#!/usr/bin/env bash
# ./run.sh [wirebox|twinball|checkerball|typeplate|typeplate-double] [GLUT options...]
# Builds the programs and starts one (wirebox when none is named). On Linux it first installs
# what is missing and builds CMakePresets.json's "default" preset: Release, in build/. On a Mac
# it installs nothing: Apple's compiler and GLUT come with the command-line tools, and CMake is
# the one thing to get (docs/macos.md); it builds the "macos" preset, in build-macos/.
set -eu
cd "$(dirname "$0")"

program=${1:-wirebox}
[ $# -gt 0 ] && shift
if [ "$(uname -s)" = Darwin ]; then
    preset=macos bin=build-macos/bin
    if ! xcode-select -p >/dev/null 2>&1; then
        echo "run.sh: no compiler: install Apple's command-line tools with: xcode-select --install" >&2
        exit 1
    fi
    if ! command -v cmake >/dev/null; then
        echo "run.sh: CMake is missing: get it from https://cmake.org/download/ (then, in the" \
            "CMake app, Tools > How to Install For Command Line Use) or with: brew install cmake" >&2
        exit 1
    fi
else
    preset=default bin=build/bin
    . scripts/packages.sh
    install_missing "${BUILD_PACKAGES[@]}"
fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j"$(getconf _NPROCESSORS_ONLN)"
if [ ! -x "$bin/$program" ]; then
    echo "run.sh: no program '$program'; there are: $(ls "$bin" | tr '\n' ' ')" >&2
    exit 2
fi
exec "$bin/$program" "$@"
