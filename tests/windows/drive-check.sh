#!/usr/bin/env bash
# tests/windows/drive-check.sh [BUILD_DIR]
# Runs the console driver (tests/windows/consoledrive.c, which tests/windows/build.sh builds into
# BUILD_DIR/check) under Wine against the programs of BUILD_DIR/bin (build-win by default),
# once for each of its verbs, as the hosted Windows job runs it against the MSVC build. The
# driver makes the console the program runs in (AllocConsole) and reads it back through the
# console API; under Wine that console is Wine's own console window, on the private Xvfb that
# tests/windows/checklib.sh starts.
# Prints the driver's own lines, then PASS or FAIL for each verb; ends with "N passed, N
# failed" and exits 1 if any failed.
set -u
. "$(dirname "$0")/checklib.sh"
start_checks "$@"
driver=$build/check/consoledrive.exe

# tools_for_the_driver: what this script runs; the driver itself needs only Wine.
tools_for_the_driver() {
    local missing=()
    for tool in wine wineserver Xvfb timeout; do
        command -v "$tool" >/dev/null || missing+=("$tool")
    done
    why="not installed: ${missing[*]} (scripts/packages.sh: WINDOWS_PACKAGES)"
    [ ${#missing[@]} -eq 0 ]
}

driver_is_there() {
    local missing=()
    for file in "$bin/wirebox.exe" "$bin/twinball.exe" "$bin/freeglut.dll" "$driver"; do
        [ -f "$file" ] || missing+=("$file")
    done
    why="missing: ${missing[*]} (tests/windows/build.sh makes them)"
    [ ${#missing[@]} -eq 0 ]
}

# drive VERB PROGRAM: the driver's run of VERB against PROGRAM.exe, its lines shown indented;
# passes when the driver exits 0 (every check of its own passed). A driver that hangs is
# ended after three minutes; its own waits are far shorter.
drive() {
    local verb=$1 program=$2 status
    timeout 180 wine "$driver" "$verb" "$(windows_path "$bin/$program.exe")" \
        "$(windows_path "$data")" </dev/null >"$work/$verb.report" 2>"$work/$verb.errors"
    status=$?
    sed 's/^/    /' "$work/$verb.report"
    case $status in
    0) return 0 ;;
    124) why="the driver still running after 180 s" ;;
    *) why="the driver's exit status: $status" ;;
    esac
    [ -s "$work/$verb.errors" ] && why+=$'\n'"its errors: $(head -n 20 "$work/$verb.errors")"
    return 1
}

echo "Wine console checks of $bin ($(wine --version), display $DISPLAY)"
check "Wine and Xvfb are installed" tools_for_the_driver
check "wirebox.exe, twinball.exe, freeglut.dll and the console driver are built" \
    driver_is_there
if [ "$failed" -eq 0 ]; then
    check "a Wine prefix, made headless" prefix_ready
    for run in wirebox:wirebox wirebox-close:wirebox wirebox-ctrlc:wirebox twinball:twinball \
        twinball-ctrlc:twinball twinball-break:twinball twinball-banner:twinball \
        twinball-banner-break:twinball twinball-banner-file:twinball \
        twinball-banner-file-break:twinball twinball-banner-file-event:twinball \
        twinball-cjk:twinball; do
        check "consoledrive ${run%%:*} ${run##*:}.exe" drive "${run%%:*}" "${run##*:}"
        end_programs
    done
fi
finish_checks
