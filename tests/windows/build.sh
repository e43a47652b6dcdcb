#!/usr/bin/env bash
# tests/windows/build.sh [BUILD_DIR]
# Cross-builds the programs for 64-bit Windows with Debian's MinGW-w64 toolchain, into
# BUILD_DIR (build-win by default): bin/ then holds wirebox.exe, twinball.exe and
# checkerball.exe (console programs), typeplate.exe and typeplate-double.exe (GUI programs)
# and freeglut.dll; check/ the console reader that tests/windows/check.sh uses. Every source is
# then compiled once more against tests/windows/strict-gl/GL/gl.h, which, as the Windows SDK's
# gl.h, fails unless <windows.h> came first: the build fails where a source includes <GL/gl.h>
# first.
#
# freeglut for Windows is not packaged: it is built here from Debian's own freeglut source
# package, fetched with apt from the Debian mirror and suite this machine runs (through a
# deb-src list of its own, which leaves the system's apt lists alone). Once built, it stays
# in BUILD_DIR/freeglut and later runs use it as it is.
#
# Needs: g++-mingw-w64-x86-64-win32, cmake, make, dpkg-dev.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(mkdir -p "${1:-$root/build-win}" && cd "${1:-$root/build-win}" && pwd)
toolchain=$root/scripts/mingw-w64-x86_64.cmake
jobs=$(nproc)
glut=$build/freeglut
prefix=$glut/prefix

. "$root/scripts/quietly.sh"

# The first package mirror of the apt sources, in either format (deb822 .sources or one-line).
system_mirror() {
    {
        grep -hE '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}'
        grep -hE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
            sed 's/\[[^]]*\]//' | awk '{print $2}'
    } | grep -v -- '-security' | head -n 1
}

build_freeglut() {
    local codename mirror
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:?no VERSION_CODENAME in /etc/os-release}")
    # The mirror the machine's own apt sources name for its main suite.
    mirror=${DEBIAN_MIRROR:-$(system_mirror)}
    [ -n "$mirror" ] || { echo "tests/windows/build.sh: no Debian mirror in the apt sources; set DEBIAN_MIRROR" >&2; exit 1; }
    rm -rf "$glut"
    mkdir -p "$glut/apt/lists/partial" "$glut/source"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $codename main" \
        >"$glut/apt/sources.list"
    # A private list of sources only: no package caches written, no lock on the system's lists.
    local apt=(apt-get -q -o Dir::Etc::SourceList="$glut/apt/sources.list"
        -o Dir::Etc::SourceParts=/dev/null -o Dir::State::Lists="$glut/apt/lists"
        -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= -o APT::Sandbox::User=root)
    echo "freeglut: fetching Debian's source package ($codename)"
    quietly "$glut/apt.log" "${apt[@]}" update
    (cd "$glut/source" && quietly "$glut/source.log" "${apt[@]}" source freeglut)
    local source
    source=$(find "$glut/source" -mindepth 1 -maxdepth 1 -type d -name 'freeglut-*' | head -n 1)
    [ -n "$source" ] || { echo "tests/windows/build.sh: no freeglut source in $glut/source" >&2; exit 1; }

    echo "freeglut: building $(basename "$source") for Windows"
    quietly "$glut/configure.log" cmake -S "$source" -B "$glut/build" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_PROJECT_freeglut_INCLUDE="$root/scripts/freeglut-dll-name.cmake" \
        -DFREEGLUT_BUILD_SHARED_LIBS=ON -DFREEGLUT_BUILD_STATIC_LIBS=OFF \
        -DFREEGLUT_BUILD_DEMOS=OFF
    quietly "$glut/build.log" cmake --build "$glut/build" -j"$jobs"
    quietly "$glut/install.log" cmake --install "$glut/build"
    # <GL/glut.h> is installed only by a build that takes glut's own name (glut.dll); the
    # programs include it, as they do with MSVC and vcpkg's freeglut.
    cp "$source/include/GL/glut.h" "$prefix/include/GL/"
    basename "$source" >"$prefix/SOURCE"
}

if [ -f "$prefix/bin/freeglut.dll" ] && [ -f "$prefix/include/GL/glut.h" ] && [ -f "$prefix/SOURCE" ]; then
    echo "freeglut: $(cat "$prefix/SOURCE"), already built in $prefix"
else
    build_freeglut
fi

echo "programs: building for Windows in $build"
quietly "$build/configure.log" cmake -S "$root" -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DBUILD_TESTING=OFF -DWARNINGS_AS_ERRORS=ON
cmake --build "$build" -j"$jobs"
cp "$prefix/bin/freeglut.dll" "$build/bin/"
# The checks' console reader and console recorder (tests/windows/check.sh) and the console driver
# (tests/windows/drive-check.sh; the hosted Windows job builds it with MSVC), kept apart from the
# programs.
mkdir -p "$build/check"
cc=$(command -v x86_64-w64-mingw32-gcc-win32 || command -v x86_64-w64-mingw32-gcc)
for tool in consoleread consolestate consoledrive; do
    "$cc" -std=c11 -O2 -Wall -Wextra -Wpedantic -Werror -static-libgcc \
        -o "$build/check/$tool.exe" "$root/tests/windows/$tool.c" -lwinmm
done

# The program of the checks' endings (tests/windows/check.sh) on the programs' console library,
# once with the C runtime the programs use (msvcrt.dll) and once with the Universal C Runtime
# (MinGW's own specs with -lucrt in place of -lmsvcrt, the console layer compiled again for it).
cxx=$(command -v x86_64-w64-mingw32-g++-win32 || command -v x86_64-w64-mingw32-g++)
endings_flags=(-std=c++17 -O2 -Wall -Wextra -Wpedantic -Werror -static-libgcc -static-libstdc++
    -I"$root/console")
"$cxx" "${endings_flags[@]}" -o "$build/check/endings.exe" "$root/tests/windows/endings.cpp" \
    "$build/console/libconsole.a" -luser32
"$cxx" -dumpspecs | sed 's/-lmsvcrt/-lucrt/g' >"$build/check/ucrt.specs"
"$cxx" -specs="$build/check/ucrt.specs" -D__MSVCRT_VERSION__=0x1400 "${endings_flags[@]}" \
    -o "$build/check/endings-ucrt.exe" "$root/tests/windows/endings.cpp" \
    "$root/console/console_windows.cpp" -luser32

# Every source once more, against tests/windows/strict-gl/GL/gl.h: like the Windows SDK's gl.h it
# fails unless <windows.h> came first, which MinGW's own lets through. Only the compiling
# matters; this tree's executables are not used.
echo "programs: compiling them again against a gl.h as strict as the Windows SDK's"
strict=$build/strict-gl
quietly "$build/strict-gl-configure.log" cmake -S "$root" -B "$strict" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_CXX_FLAGS="-I$root/tests/windows/strict-gl" \
    -DBUILD_TESTING=OFF -DWARNINGS_AS_ERRORS=ON
if ! cmake --build "$strict" -j"$jobs" -- -k >"$build/strict-gl-build.log" 2>&1; then
    echo "tests/windows/build.sh: failed: a source includes <GL/gl.h> without <windows.h> before it" \
        "(the Windows SDK's gl.h needs it; <GL/glut.h> includes both in order):" >&2
    grep -E '^In file included from|^ +from |error' "$build/strict-gl-build.log" | head -n 40 >&2
    exit 1
fi
# The pseudoconsole host of windows/pty-check.sh, and wirebox and twinball once more in a build
# of the checks' own (BUILD_DIR/sequences/bin), which takes the route it takes under a
# pseudoconsole in any console: Wine's pseudoconsole is not told from its other consoles, yet it
# hands the terminal's sequences through, so the sequences can be replayed from it. The
# programs of BUILD_DIR/bin are built without this.
"$cc" -std=c11 -municode -D_WIN32_WINNT=0x0A00 -DNTDDI_VERSION=0x0A00000C -O2 -Wall -Wextra \
    -Wpedantic -Werror -static-libgcc -o "$build/check/ptyhost.exe" "$root/tests/windows/ptyhost.c"
echo "programs: wirebox and twinball again, on the sequence route, for the checks"
sequences=$build/sequences
quietly "$build/sequences-configure.log" cmake -S "$root" -B "$sequences" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_CXX_FLAGS="-DCONSOLE_SEQUENCES_ALWAYS" \
    -DBUILD_TESTING=OFF -DWARNINGS_AS_ERRORS=ON
quietly "$build/sequences-build.log" cmake --build "$sequences" -j"$jobs" --target wirebox twinball
cp "$prefix/bin/freeglut.dll" "$sequences/bin/"
ls "$build/bin"
