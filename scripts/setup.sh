#!/usr/bin/env bash
# Installs every Debian package Pelmora needs to build, test and play. Safe to run again:
# it only calls apt-get when something is missing, and then runs `apt-get update` once.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 libcurl4-openssl-dev nlohmann-json3-dev zlib1g-dev
  libsdl2-dev libsdl2-ttf-dev libcairo2-dev libimgui-dev
  libespeak-ng-dev espeak-ng-data fonts-nanum gettext
  xvfb xauth xdotool
  clang libclang-rt-14-dev
  libboost-dev python3-websockets redis-server libhiredis-dev
  help2man lintian desktop-file-utils appstream man-db dpkg-dev systemd
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "setup: installing ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
