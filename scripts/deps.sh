#!/usr/bin/env bash
# Installs what is missing of the build and test stack on Debian 12.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config python3 qt6-base-dev qt6-webengine-dev qt6-networkauth-dev
  qt6-httpserver-dev qtkeychain-qt6-dev qcoro-qt6-dev qt6-svg-dev xvfb xauth dbus gnome-keyring
  libsecret-1-0 libsecret-tools clang libclang-rt-14-dev python3-h2 libheif-dev libheif-examples tzdata
  openbox xdotool qt6-wayland weston)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "deps: installing ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
