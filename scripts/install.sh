#!/bin/sh
# Installs a build into the user's program folder: the program file with its help file and print
# module in ~/.local/share/penoka/ (or $PENOKA_HOME), where the memos and the settings file live
# beside it; the launcher ~/.local/bin/penoka, the menu entry, the icons and the manual page where
# the desktop and man find them.
#   scripts/install.sh <build folder>
# Every file is written beside the one it replaces and then renamed into place, all of them
# together once all are written, so a running copy keeps its own program file and a failure
# leaves the old files as they were.
set -eu
build="$1"
data="${XDG_DATA_HOME:-$HOME/.local/share}"
home="${PENOKA_HOME:-$data/penoka}"
mkdir -p "$home" "$HOME/.local/bin" "$data/applications" "$data/man/man1" "$data/man/ja/man1"

stage="$(mktemp -d "$home/.install.XXXXXX")"
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage/prefix" >"$stage/install.log" 2>&1 || {
    cat "$stage/install.log" >&2
    echo "Installing the build from $build/ failed." >&2
    exit 1
}

# The files to rename into place: "<new file> <its place>", one pair a line.
moves="$stage/moves"
: >"$moves"
# beside <file> <place>: copies a file beside its place (a new name in the same folder).
beside() {
    new="$(dirname "$2")/.$(basename "$2").new$$"
    cp -P "$1" "$new"
    printf '%s\n%s\n' "$new" "$2" >>"$moves"
}

program="$stage/prefix/libexec/penoka"
for file in penoka ペノカ.hlp penoka-print.so; do
    # Within $home, the staged files are beside their places already.
    printf '%s\n%s\n' "$program/$file" "$home/$file" >>"$moves"
done
ln -s "$home/penoka" "$stage/launcher"
beside "$stage/launcher" "$HOME/.local/bin/penoka"
# The entry and its actions start the installed program.
sed "s|^Exec=penoka|Exec=$home/penoka|" "$stage/prefix/share/applications/penoka.desktop" \
    >"$stage/penoka.desktop"
beside "$stage/penoka.desktop" "$data/applications/penoka.desktop"
(cd "$stage/prefix/share" && find icons -type f) | while IFS= read -r icon; do
    mkdir -p "$(dirname "$data/$icon")"
    beside "$stage/prefix/share/$icon" "$data/$icon"
done
for page in man/man1/penoka.1.gz man/ja/man1/penoka.1.gz; do
    if [ -f "$stage/prefix/share/$page" ]; then
        beside "$stage/prefix/share/$page" "$data/$page"
    fi
done

# The copies of the program that run from this folder, by their process ids.
running=""
target="$(readlink -f "$home/penoka" 2>/dev/null || true)"
if [ -n "$target" ]; then
    for exe in /proc/[0-9]*/exe; do
        if [ "$(readlink "$exe" 2>/dev/null)" = "$target" ]; then
            pid="${exe#/proc/}"
            running="$running ${pid%/exe}"
        fi
    done
fi

while IFS= read -r new && IFS= read -r place; do
    mv -f "$new" "$place"
done <"$moves"
command -v update-desktop-database >/dev/null && update-desktop-database -q "$data/applications" || true

echo "    installed into $home (memos in $home/Penmemo)"
if [ -n "$running" ]; then
    echo "    ペノカ is running from there (process$running): it goes on with the old build until"
    echo "    you close it; start it again to use the new one."
fi
