#!/bin/sh
# Installs the Debian 12 packages that are missing, without recommended packages.
#   deps.sh run    what building and running the program needs
#   deps.sh test   that and what building and running the tests needs
# As root it calls apt-get itself; as a user it calls sudo, and only when a package is missing.
set -eu
# Building the program.
# ICU computes the search folding's table at build time; the search index is an SQLite database.
build="cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools libicu-dev libsqlite3-dev"
# Running it: the X11 platform plugin, Qt's Japanese texts for the desktop's dialogs, fonts that
# show Japanese, the Latin face of the tool strip's text captions, the input-method module of
# fcitx5 (ibus's is part of Qt), the desktop's opener, SQLite (with FTS5) for the search index.
run="qt6-qpa-plugins libqt6printsupport6 qt6-translations-l10n fonts-noto-cjk
fonts-urw-base35 fcitx5-frontend-qt6 xdg-utils libsqlite3-0"
# Building and running the tests and benchmarks, checking the code's format, the desktop entry
# and the metainfo.
# Fuzzing the parsers with libFuzzer needs clang and its runtime. The window's cases that need
# frames run under a window manager (openbox) and measure with xwininfo and xprop (x11-utils).
# The start-up benchmark watches the X server through xcb. The order of a save's system calls is
# watched with strace.
test="libgtest-dev libgmock-dev libbenchmark-dev clang-format libxcb1-dev xvfb xauth poppler-utils
desktop-file-utils appstream clang libclang-rt-14-dev openbox x11-utils strace"
case "${1:-run}" in
run) packages="$build $run" ;;
test) packages="$build $run $test" ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing >/dev/null
