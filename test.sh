#!/usr/bin/env bash
# ./test.sh [ctest options...]
# Installs what is missing, builds everything with AddressSanitizer and UBSan and warnings as
# errors, and runs the whole test suite: logic, rendering under a private Xvfb, end to end,
# the screenshot script, formatting and clang-tidy. The build is CMakePresets.json's "test"
# preset, in build-test/.
set -eu
cd "$(dirname "$0")"
. scripts/packages.sh

install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
cmake --preset test >/dev/null
cmake --build --preset test -j"$(nproc)"
# As many tests at once as there are cores; the tests that judge time or build with every
# core say so to ctest (tests/CMakeLists.txt), which keeps them apart. About 4 minutes on
# 8 cores.
ctest --preset test -j"$(nproc)" "$@"
