#!/usr/bin/env bash
# scripts/plain-build.sh [BUILD_DIR]
# The configure and build that an IDE without presets, or a student by habit, runs:
# cmake -S . -B build && cmake --build build, from scratch in BUILD_DIR/tree (BUILD_DIR is
# build-plain by default), with GoogleTest and X11 hidden from CMake as on a machine that has
# only the build packages. It must build the five programs and configure neither the tests nor
# the benchmark.
#
# Needs the build packages (scripts/packages.sh).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(mkdir -p "${1:-$root/build-plain}" && cd "${1:-$root/build-plain}" && pwd)/tree
rm -rf -- "$build"
mkdir -p "$build"

. "$root/scripts/quietly.sh"

quietly "$build/plain-configure.log" cmake -S "$root" -B "$build" \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_X11=ON
quietly "$build/plain-build.log" cmake --build "$build" -j"$(nproc)"
missing=()
for program in wirebox twinball checkerball typeplate typeplate-double; do
    [ -x "$build/bin/$program" ] || missing+=("$program")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "scripts/plain-build.sh: failed: not built: ${missing[*]}" >&2
    exit 1
fi
for folder in tests bench; do
    if [ -e "$build/$folder" ]; then
        echo "scripts/plain-build.sh: failed: $folder/ configured by a plain configure" >&2
        exit 1
    fi
done
echo "scripts/plain-build.sh: a plain configure builds the five programs without GoogleTest and X11"
