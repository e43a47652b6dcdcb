#!/usr/bin/env bash
# ./run.sh [wirebox|twinball|checkerball|typeplate|typeplate-double] [GLUT options...]
# Builds the programs and starts one (wirebox when none is named). On Linux, where the build's
# tools and libraries are there already it installs nothing and asks for no password;
# otherwise it installs them with the system's package manager (apt-get on Debian and Ubuntu,
# dnf on Fedora, pacman on Arch, zypper on openSUSE), or names them and stops where it cannot.
# It builds CMakePresets.json's "default" preset: Release, in build/ (with CMake older than
# 3.21, which reads no presets, the same settings without one). On a Mac it installs nothing:
# Apple's compiler and GLUT come with the command-line tools, and CMake is the one thing to get
# (docs/macos.md); it builds the "macos" preset, in build-macos/.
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
    build_tools_present || install_build_packages
fi

# cmake --version's first line is "cmake version MAJOR.MINOR.PATCH".
version=$(cmake --version | sed -n '1s/^cmake version \([0-9]*\)\.\([0-9]*\).*/\1 \2/p')
read -r major minor <<<"${version:-0 0}"
jobs=$(getconf _NPROCESSORS_ONLN)
if [ "$major" -gt 3 ] || { [ "$major" -eq 3 ] && [ "$minor" -ge 21 ]; }; then
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j"$jobs"
else
    # The "default" preset's settings.
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
    cmake --build build -j"$jobs"
fi
if [ ! -x "$bin/$program" ]; then
    echo "run.sh: no program '$program'; there are: $(ls "$bin" | tr '\n' ' ')" >&2
    exit 2
fi
exec "$bin/$program" "$@"
