#!/usr/bin/env bash
# ./test.sh
# Installs what is missing, builds everything with AddressSanitizer and UBSan and warnings as
# errors, and runs the whole test suite: logic, rendering under a private Xvfb, end to end,
# formatting and clang-tidy.
set -eu
cd "$(dirname "$0")"
. scripts/packages.sh

install_missing "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
cmake -S . -B build-test -DSANITIZE=ON -DWARNINGS_AS_ERRORS=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build-test -j"$(nproc)"
cd build-test
ctest --output-on-failure -j2 "$@"
