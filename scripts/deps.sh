#!/bin/sh
# Installs what building, running and testing need on Debian 12, when it is missing.
set -eu
packages="cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools libqt6printsupport6 libicu-dev
libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth fonts-noto-cjk poppler-utils xdg-utils
clang libclang-rt-14-dev"
missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
