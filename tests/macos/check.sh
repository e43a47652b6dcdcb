#!/usr/bin/env bash
# tests/macos/check.sh [BUILD_DIR]
# Compiles every source of the programs once against an include tree laid out as a Mac's
# (tests/macos/apple-gl): <GLUT/glut.h>, <OpenGL/gl.h> and <OpenGL/glu.h> there, and every <GL/...>
# header that a Mac lacks hidden, with the macros Apple's compiler defines (__APPLE__,
# __MACH__) and warnings as errors, into BUILD_DIR (build-apple-gl by default). It fails where
# a source names a GL header itself instead of platform/glut_platform.h, or reaches Apple's
# headers without GL_SILENCE_DEPRECATION. Only the compiling matters: the tree's declarations
# are the system's freeglut and Mesa, and its executables are not used.
#
# Needs the build packages (scripts/packages.sh).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(mkdir -p "${1:-$root/build-apple-gl}" && cd "${1:-$root/build-apple-gl}" && pwd)
programs=(wirebox twinball checkerball typeplate typeplate_double exercise_wirebox exercise_twinball
    exercise_checkerball exercise_typeplate)

if ! cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DWARNINGS_AS_ERRORS=ON -DCMAKE_CXX_FLAGS="-I$root/tests/macos/apple-gl -D__APPLE__ -D__MACH__" \
    >"$build/check-configure.log" 2>&1; then
    echo "tests/macos/check.sh: failed to configure:" >&2
    tail -n 40 "$build/check-configure.log" >&2
    exit 1
fi
if ! cmake --build "$build" -j"$(nproc)" --target "${programs[@]}" -- -k \
    >"$build/check-build.log" 2>&1; then
    echo "tests/macos/check.sh: failed: a source does not build with a Mac's GLUT and OpenGL headers" \
        "(include \"glut_platform.h\" and no GL header besides):" >&2
    grep -E '^In file included from|^ +from |error' "$build/check-build.log" | head -n 40 >&2
    exit 1
fi
echo "tests/macos/check.sh: every source of ${programs[*]} builds against a Mac's header layout"
