#!/bin/sh
# scripts/deps.sh for a user without sudo: with a package missing it installs nothing, prints the
# apt-get line to run as root and stops with an error; with nothing missing it succeeds. Run as
# root, it runs the script as the user nobody.
#   deps_without_sudo.sh <source folder>
set -eu
source="$1"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# A PATH with the tools the script needs, and no sudo.
mkdir "$scratch/bin"
for tool in sh dpkg-query grep id mktemp rm tail cat; do
    ln -s "$(command -v "$tool")" "$scratch/bin/$tool"
done
cp "$source/scripts/deps.sh" "$scratch/deps.sh"
chmod -R a+rX "$scratch"
as_user() {
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH="$scratch/bin" "$@"
    else
        env -i PATH="$scratch/bin" "$@"
    fi
}
# The missing package is one that no Debian release has.
missing="penoka-test-no-such-package"
status=0
as_user PENOKA_DEPS_EXTRA="$missing" sh "$scratch/deps.sh" run >"$scratch/out" 2>&1 || status=$?
cat "$scratch/out"
if [ "$status" -eq 0 ]; then
    echo "FAILED: the script succeeded with $missing missing" >&2
    exit 1
fi
if ! grep -qx "    apt-get install --no-install-recommends $missing" "$scratch/out"; then
    echo "FAILED: no apt-get line for the missing package alone" >&2
    exit 1
fi
if ! grep -q "no sudo" "$scratch/out" || grep -q "not found" "$scratch/out"; then
    echo "FAILED: the message does not say why" >&2
    exit 1
fi
# The packages of the run list are all installed here (the tests were built with them).
as_user sh "$scratch/deps.sh" run >"$scratch/out" 2>&1 || {
    cat "$scratch/out"
    echo "FAILED: the script failed with nothing missing" >&2
    exit 1
}
grep -q "packages are installed" "$scratch/out"
