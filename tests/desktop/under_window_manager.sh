#!/bin/sh
# Runs a test program under a window manager (openbox) on a virtual X server (Xvfb), for the
# cases that need windows with frames: under_window_manager.sh <program> [arguments...]
# Ends with 77 (skipped) when the X server or the window manager is not installed.
set -u
for tool in xvfb-run openbox xprop xwininfo; do
    command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed" >&2; exit 77; }
done
if [ -z "${UNDER_XVFB:-}" ]; then
    # xvfb-run -a looks for a free display from the number given: a number of this process's own
    # keeps two runs that start together (other test runs on the machine) off the same display.
    UNDER_XVFB=1 exec xvfb-run -a -n $((100 + $$ % 30000)) -s "-screen 0 1280x1024x24" sh "$0" "$@"
fi
openbox >/dev/null 2>&1 &
manager=$!
# The window manager is running once it has announced itself on the root window.
deadline=$(($(date +%s) + 20))
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    if [ "$(date +%s)" -ge "$deadline" ]; then
        echo "the window manager did not start" >&2
        kill "$manager" 2>/dev/null
        exit 1
    fi
    sleep 0.1
done
QT_QPA_PLATFORM=xcb "$@"
status=$?
kill "$manager" 2>/dev/null
wait "$manager" 2>/dev/null
exit $status
