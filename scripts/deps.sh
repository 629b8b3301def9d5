#!/bin/sh
# Installs the Debian 12 packages that are missing, without recommended packages.
#   deps.sh run    what building and running the program needs
#   deps.sh test   that and what building and running the tests needs
#   deps.sh package   what building and running the program needs, and the tools that make its
#                     Debian package (dpkg-shlibdeps and dpkg-buildflags of dpkg-dev, file)
# As root it calls apt-get itself; as a user it calls sudo, and only when a package is missing.
# Without sudo it prints the line to run as root and stops.
# PENOKA_DEPS_EXTRA names more packages to require; the tests of this script use it.
set -eu
# Building the program.
# libxcb-xkb-dev: X's detectable auto-repeat, so that a held shortcut acts once without waiting.
# ICU computes the search folding's table at build time; the search index is an SQLite database.
build="cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools libicu-dev libxcb-xkb-dev libsqlite3-dev"
# Running it: the X11 platform plugin and Wayland's, Qt's Japanese texts for the desktop's
# dialogs, fonts that show Japanese, the Latin face of the tool strip's text captions, the
# input-method module of fcitx5 (ibus's is part of Qt), the desktop's opener, SQLite (with FTS5)
# for the search index.
run="qt6-qpa-plugins qt6-wayland libqt6printsupport6 qt6-translations-l10n fonts-noto-cjk
fonts-urw-base35 fcitx5-frontend-qt6 xdg-utils libxcb-xkb1 libsqlite3-0"
# Building and running the tests and benchmarks, checking the code's format, the desktop entry
# and the metainfo.
# Fuzzing the parsers with libFuzzer needs clang and its runtime. The window's cases that need
# frames run under a window manager (openbox) and measure with xwininfo and xprop (x11-utils);
# a held shortcut is pressed there with xdotool.
# The start-up benchmark watches the X server through xcb. The order of a save's system calls is
# watched with strace. The installed manual pages are rendered with man. A screen reader's view of
# the running program is read through AT-SPI on a session bus of its own. Two Syncthing instances
# keep two memo folders in step. The Debian package is made and its control file read (dpkg-dev).
test="dpkg-dev man-db dbus-daemon at-spi2-core python3-pyatspi libgtest-dev libgmock-dev libbenchmark-dev
clang-format libxcb1-dev xvfb xauth poppler-utils desktop-file-utils appstream clang
libclang-rt-14-dev openbox x11-utils strace xdotool syncthing"
case "${1:-run}" in
run) packages="$build $run" ;;
test) packages="$build $run $test" ;;
package) packages="$build $run dpkg-dev file" ;;
*)
    echo "usage: $0 run|test|package" >&2
    exit 2
    ;;
esac
packages="$packages ${PENOKA_DEPS_EXTRA:-}"
missing=""
count=0
for p in $packages; do
    count=$((count + 1))
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -z "$missing" ]; then
    echo "    all $count packages are installed"
    exit 0
fi
command="apt-get install --no-install-recommends$missing"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
        echo "    missing:$missing" >&2
        echo "These packages are missing and there is no sudo to install them. Run this as root" >&2
        echo "(for example after su -), then start this script again:" >&2
        echo "" >&2
        echo "    $command" >&2
        echo "" >&2
        exit 1
    fi
    sudo="sudo"
fi
echo "    installing:$missing"
log="$(mktemp)"
if ! { $sudo apt-get update -q && $sudo env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends $missing; } >"$log" 2>&1; then
    echo "--- the last lines of $log:" >&2
    tail -n 40 "$log" >&2
    echo "--- the whole log: $log" >&2
    echo "Installing the packages failed. To install them by hand, run as root:" >&2
    echo "    $command" >&2
    exit 1
fi
rm -f "$log"
