#!/usr/bin/env bash
# ./bench/run.sh [--quick] [--rounds N]
# Installs what is missing, builds the programs and the benchmark (Release, in build-bench/),
# and prints the table: frame rates, console cost, start-up and peak memory of the real
# programs, on a private Xvfb with Mesa's llvmpipe. --quick makes one short round, to see
# that it all still works; its numbers are rough.
set -eu
cd "$(dirname "$0")/.."
. scripts/packages.sh

install_missing "${BUILD_PACKAGES[@]}" "${BENCH_PACKAGES[@]}"
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target bench_run >&2
exec tests/support/with-display build-bench/bench/bench_run "$@"
