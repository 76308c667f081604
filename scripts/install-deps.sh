#!/bin/sh
# Installs the Debian 12 packages the build and the tests need; does nothing
# when they are all present.
set -e
packages="build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libgtk-3-dev libx11-dev libopenjp2-7-dev libjpeg62-turbo-dev libpng-dev libtiff-dev libgif-dev
  libpugixml-dev libinih-dev libgtest-dev libbenchmark-dev xvfb xdotool libxml2-utils"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
