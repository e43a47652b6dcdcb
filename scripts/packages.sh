# The package lists and what installs them. Sourced by run.sh and test.sh.
#
# install_missing PACKAGE...
# Installs the Debian/Ubuntu packages that are not installed yet; does nothing when all are.
# A package written as "a|b" is either one: the first that is installed, or else the first
# that the package lists know (GLUT's files are libglut-dev on newer releases, freeglut3-dev
# on older ones).
install_missing() {
    local missing=() alternatives=() sudo=() named=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    for entry in "$@"; do
        local found=""
        IFS='|' read -r -a choices <<<"$entry"
        for package in "${choices[@]}"; do
            if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
                found=$package
                break
            fi
        done
        [ -n "$found" ] && continue
        if [ ${#choices[@]} -gt 1 ]; then
            alternatives+=("$entry")
        else
            missing+=("$entry")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && [ ${#alternatives[@]} -eq 0 ] && return 0
    # Said before sudo asks for a password, so that the password is given knowingly.
    named=("${missing[@]}" "${alternatives[@]//|/ or }")
    echo "Installing with apt-get${sudo[*]:+ (through sudo, which may ask for your password)}:" \
        "${named[*]}"
    "${sudo[@]}" apt-get update -qq
    for entry in "${alternatives[@]}"; do
        IFS='|' read -r -a choices <<<"$entry"
        local chosen=${choices[0]}
        for package in "${choices[@]}"; do
            if apt-cache show "$package" >/dev/null 2>&1; then
                chosen=$package
                break
            fi
        done
        missing+=("$chosen")
    done
    # Through env: sudo drops the caller's variables.
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
        --no-install-recommends "${missing[@]}"
}

# What building the programs needs, and what drawing them with Mesa's renderer needs.
BUILD_PACKAGES=(cmake make g++ pkg-config libgl-dev libglu1-mesa-dev "libglut-dev|freeglut3-dev"
    libgl1-mesa-dri)
# The same on the other distributions run.sh installs on.
FEDORA_BUILD_PACKAGES=(cmake make gcc-c++ pkgconf-pkg-config mesa-libGL-devel mesa-libGLU-devel
    freeglut-devel mesa-dri-drivers)
ARCH_BUILD_PACKAGES=(cmake make gcc pkgconf mesa glu freeglut)
SUSE_BUILD_PACKAGES=(cmake make gcc-c++ pkg-config Mesa-libGL-devel glu-devel freeglut-devel
    Mesa-dri)

# build_tools_present: whether the programs can be built here as things are, found by looking
# (the commands, and GL, GLU and GLUT compiled and linked against), not by asking a package
# manager: on any Linux, whoever installed them. Mesa's drivers are not looked for: their
# folder differs from one distribution to the next, a vendor's driver may stand in, and the GL
# packages bring them (on Debian libglx-mesa0 depends on libgl1-mesa-dri).
build_tools_present() {
    local tool
    for tool in cmake make pkg-config c++; do
        command -v "$tool" >/dev/null 2>&1 || return 1
    done
    printf '#include <GL/glu.h>\n#include <GL/glut.h>\nint main() { glutInit(0, 0); }\n' |
        c++ -x c++ - -o /dev/null -lglut -lGLU -lGL >/dev/null 2>&1
}

# package_manager: the package manager run.sh knows on this system (apt-get, dnf, pacman,
# zypper), or nothing.
package_manager() {
    local manager
    for manager in apt-get dnf pacman zypper; do
        if command -v "$manager" >/dev/null 2>&1; then
            echo "$manager"
            return 0
        fi
    done
}

# install_build_packages: what the build needs, by the system's own package manager, as root
# or through sudo. Stops with the packages to ask for where it cannot install them.
install_build_packages() {
    local manager packages=() sudo=() command=()
    manager=$(package_manager)
    case $manager in
    apt-get) packages=("${BUILD_PACKAGES[@]}") ;;
    dnf) packages=("${FEDORA_BUILD_PACKAGES[@]}") command=(dnf install -y) ;;
    pacman) packages=("${ARCH_BUILD_PACKAGES[@]}") command=(pacman -S --needed --noconfirm) ;;
    zypper) packages=("${SUSE_BUILD_PACKAGES[@]}") command=(zypper --non-interactive install) ;;
    *)
        echo "run.sh: the build needs a C++ compiler, CMake (3.16 or later), make, pkg-config, and" \
            "the development files of OpenGL, GLU and freeglut, and this system has no package" \
            "manager run.sh knows (apt-get, dnf, pacman, zypper): install them, then run it again." \
            "On Debian and Ubuntu they are: ${BUILD_PACKAGES[*]//|/ or }" >&2
        exit 1
        ;;
    esac
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            echo "run.sh: the build needs packages and this account cannot install them (no sudo);" \
                "ask an administrator to install: ${packages[*]//|/ or }" >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    # Arch syncs its package lists only together with an upgrade of the whole system (a sync
    # alone, then an install, is a partial upgrade, which Arch does not support), so where the
    # lists do not know the packages yet (a fresh image has none) that is asked for, not done.
    if [ "$manager" = pacman ] && ! pacman -Si "${packages[@]}" >/dev/null 2>&1; then
        echo "run.sh: pacman's package lists do not know these packages yet: ${packages[*]}." \
            "Syncing the lists upgrades the whole system too (pacman -Syu)." >&2
        local answer=""
        if [ -t 0 ]; then
            read -r -p "Upgrade the whole system now, then install them? [y/N] " answer || true
        fi
        case $answer in
        [yY]*) command=(pacman -Syu --needed) ;;
        *)
            echo "run.sh: nothing installed. Upgrade the system when it suits you" \
                "(${sudo[*]:+${sudo[*]} }pacman -Syu), then run ./run.sh again." >&2
            exit 1
            ;;
        esac
    fi
    if [ "$manager" = apt-get ]; then
        install_missing "${packages[@]}"
    else
        local through=""
        [ ${#sudo[@]} -gt 0 ] && through=" (through sudo, which may ask for your password)"
        echo "Installing with $manager$through: ${packages[*]}"
        "${sudo[@]}" "${command[@]}" "${packages[@]}"
    fi
}
# What the tests need besides: an X server of their own, GoogleTest, Xlib, the linters; the
# real terminals the console programs are tried in (tmux; xterm with its font, typed into with
# xdotool) and pgrep to find a program in them; and what docs/screenshots.sh, which the suite
# runs, needs: window tools, ImageMagick, and patch for the lesson pages' experiments; Python's
# YAML reader for the CI workflow's check, pyte, the terminal emulator into which a test
# replays the mirror's frames byte by byte, and Python itself, which the tests run helpers
# with; git, with which the exercises' test commits the lessons in its copy of the tree, and
# Ninja, with which ./exercise.sh builds where it is there (the test checks make's way too);
# inotifywait, with which ./exercise.sh watch sees a save where it is there; bubblewrap, the
# sandbox ./exercise.sh grade builds and runs each submission in.
TEST_PACKAGES=(xvfb libgtest-dev libx11-dev clang-format clang-tidy tmux xterm fonts-dejavu-core
    xdotool procps x11-apps imagemagick patch python3 python3-yaml python3-pyte git ninja-build
    inotify-tools bubblewrap)
# What bench/terminals.sh needs besides: the terminal emulators it measures, window tools,
# ImageMagick to read their screenshots, and Python to drive them.
TERMINAL_PACKAGES=(xvfb xterm rxvt-unicode stterm kitty alacritty xfce4-terminal tmux xdotool
    x11-apps imagemagick fonts-dejavu-core procps python3)
# What the benchmark needs besides: an X server of its own, strace to count write calls, Xlib.
BENCH_PACKAGES=(xvfb strace libx11-dev)
# What the Windows cross build and its checks under Wine need: MinGW-w64 (win32 threads),
# dpkg-dev to unpack freeglut's source package, Wine, a terminal and window tools for the
# checks, strace to record every write to the terminal and pyte to replay them.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-win32 dpkg-dev wine wine64 tmux xdotool x11-apps x11-utils
    python3 strace python3-pyte)
