# quietly LOG COMMAND...
# Runs a step with its output in LOG, shown (its last 40 lines) only when the step fails, and
# then ends the script that sourced this file. Sourced by scripts/plain-build.sh and
# tests/windows/build.sh.
quietly() {
    local log=$1
    shift
    if ! "$@" >"$log" 2>&1; then
        echo "$(basename "$(dirname "$0")")/$(basename "$0"): failed: $*" >&2
        tail -n 40 "$log" >&2
        exit 1
    fi
}
