#!/usr/bin/env bash
# ./run.sh [wirebox|twinball|checkerball|typeplate|typeplate-double] [GLUT options...]
# Installs what is missing, builds the programs and starts one (wirebox when none is named).
# The build is CMakePresets.json's "default" preset: Release, in build/.
set -eu
cd "$(dirname "$0")"
. scripts/packages.sh

program=${1:-wirebox}
[ $# -gt 0 ] && shift
install_missing "${BUILD_PACKAGES[@]}"
cmake --preset default >/dev/null
cmake --build --preset default -j"$(nproc)"
if [ ! -x "build/bin/$program" ]; then
    echo "run.sh: no program '$program'; there are: $(ls build/bin | tr '\n' ' ')" >&2
    exit 2
fi
exec "build/bin/$program" "$@"
