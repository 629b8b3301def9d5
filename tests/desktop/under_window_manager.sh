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
log="${TMPDIR:-/tmp}/openbox.$$.log"
# The window manager is running once it has announced itself on the root window. On a busy
# machine it can take a while; one that ended before that is started once more.
start_manager() {
    openbox >"$log" 2>&1 &
    manager=$!
}
start_manager
restarted=""
deadline=$(($(date +%s) + 60))
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
    if ! kill -0 "$manager" 2>/dev/null && [ -z "$restarted" ]; then
        restarted=1
        start_manager
    fi
    if [ "$(date +%s)" -ge "$deadline" ]; then
        echo "the window manager did not start; it said:" >&2
        cat "$log" >&2
        kill "$manager" 2>/dev/null
        rm -f "$log"
        exit 1
    fi
    sleep 0.1
done
QT_QPA_PLATFORM=xcb "$@"
status=$?
kill "$manager" 2>/dev/null
wait "$manager" 2>/dev/null
rm -f "$log"
exit $status
