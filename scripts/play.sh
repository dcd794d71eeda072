#!/usr/bin/env bash
# Sets up, builds and starts Pelmora. Extra arguments go to the game.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
if [ -x build/apps/pelmora ]; then
  exec build/apps/pelmora "$@"
fi
# Without the desktop game, a headless game against the computer.
exec build/apps/pelmora-sim --games 1 --verbose "$@"
