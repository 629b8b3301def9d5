#!/bin/sh
# Starts the program in a fresh folder under Xvfb with its own session bus and the accessibility
# bus, and lists its accessible tree through AT-SPI (accessible_tree.py) as a screen reader sees
# it; fails when a control has no name. Ends with 77 (skipped) without the tools.
#   accessible_tree.sh <program file> [help file]
set -u
for tool in xvfb-run dbus-run-session /usr/bin/python3; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed" >&2; exit 77; }
done
/usr/bin/python3 -c "import pyatspi" 2>/dev/null || { echo "python3-pyatspi is not installed" >&2; exit 77; }
[ -x /usr/libexec/at-spi-bus-launcher ] || { echo "at-spi2-core is not installed" >&2; exit 77; }
here="$(cd "$(dirname "$0")" && pwd)"
if [ -z "${UNDER_XVFB:-}" ]; then
    # xvfb-run -a looks for a free display from the number given: a number of this process's own
    # keeps two runs that start together (other test runs on the machine) off the same display.
    UNDER_XVFB=1 exec xvfb-run -a -n $((100 + $$ % 30000)) -s "-screen 0 1280x1024x24" dbus-run-session -- sh "$0" "$@"
fi
folder="$(mktemp -d)"
trap 'rm -rf "$folder"' EXIT
cp "$1" "$folder/penoka"
export XDG_RUNTIME_DIR="$folder/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$folder/penoka" >"$folder/program.log" 2>&1 &
program=$!
/usr/bin/python3 "$here/accessible_tree.py" penoka 30
status=$?
kill "$program" 2>/dev/null
wait "$program" 2>/dev/null
exit $status
