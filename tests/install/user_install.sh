#!/bin/sh
# The per-user install of scripts/install.sh, in a home folder of its own: it installs a build,
# and installs it again while the installed program runs. The second install succeeds, replaces
# every file by renaming (the running copy keeps its old program file) and says that the running
# copy must be started again to use the new build.
#   user_install.sh <source folder> <build folder>
set -eu
source="$1"
build="$2"
scratch="$(mktemp -d)"
pid=""
cleanup() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
export HOME="$scratch/home"
export XDG_RUNTIME_DIR="$scratch/runtime"
unset XDG_DATA_HOME PENOKA_HOME
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
home="$HOME/.local/share/penoka"

check() {
    if ! eval "$1"; then
        echo "FAILED: $2" >&2
        exit 1
    fi
}

# wait_for <condition> <what>: polls the condition for up to 30 seconds.
wait_for() {
    tries=0
    until eval "$1"; do
        tries=$((tries + 1))
        check "[ $tries -lt 300 ]" "waited 30 s for $2"
        sleep 0.1
    done
}

sh "$source/scripts/install.sh" "$build" >"$scratch/first.out" 2>&1 ||
    { cat "$scratch/first.out"; check false "the first install failed"; }
check '! grep -q "is running" "$scratch/first.out"' "the first install found a running copy"
for file in penoka penoka-print.so ペノカ.hlp; do
    check "[ -f '$home/$file' ]" "$home/$file is missing"
done
check '[ -x "$home/penoka" ]' "the program file is not executable"
check '[ "$(readlink "$HOME/.local/bin/penoka")" = "$home/penoka" ]' "the launcher"
check 'grep -qx "Exec=$home/penoka" "$HOME/.local/share/applications/penoka.desktop"' \
    "the menu entry does not start the installed program"
check 'grep -qx "Exec=$home/penoka --new" "$HOME/.local/share/applications/penoka.desktop"' \
    "the menu entry's action for a new memo does not start the installed program"
check '[ -f "$HOME/.local/share/icons/hicolor/48x48/apps/penoka.png" ]' "the icon is missing"
check '[ -f "$HOME/.local/share/man/man1/penoka.1.gz" ]' "the manual page is missing"
check '[ -f "$HOME/.local/share/man/ja/man1/penoka.1.gz" ]' "the Japanese manual page is missing"

# The installed program runs; on its first start it makes the memo folder beside itself.
QT_QPA_PLATFORM=offscreen "$home/penoka" >"$scratch/program.out" 2>&1 &
pid=$!
wait_for '[ -d "$home/Penmemo" ]' "the program's first start"
before="$(stat -c %i "$home/penoka")"

sh "$source/scripts/install.sh" "$build" >"$scratch/second.out" 2>&1 ||
    { cat "$scratch/second.out"; check false "the install over a running copy failed"; }
cat "$scratch/second.out"
check 'grep -q "is running from there (process.* $pid[ )]" "$scratch/second.out"' \
    "the second install did not name the running copy"
check 'grep -q "start it again" "$scratch/second.out"' "the second install did not say to restart"
check '[ "$(stat -c %i "$home/penoka")" != "$before" ]' "the program file was not replaced"
check 'kill -0 "$pid"' "the running copy ended"
check '[ "$(readlink "/proc/$pid/exe")" = "$home/penoka (deleted)" ]' \
    "the running copy's program file was written over"
check '[ -z "$(find "$home" "$HOME/.local" -name ".*.new*" -o -name ".install.*")" ]' \
    "files left beside the installed ones"
check '[ -d "$home/Penmemo" ]' "the memos went"
echo "installed twice, the second time over a running copy"
