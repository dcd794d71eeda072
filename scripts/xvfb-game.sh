#!/usr/bin/env bash
# One whole game against the computer in a real window under Xvfb: the autoplayer plays through
# the window's mouse events, and the screenshots of the deal, the questions and the settlement
# are kept in build/artifacts/screenshots (CI keeps that folder).
# Usage: scripts/xvfb-game.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/screenshots-check.sh
build="${1:-build}"
game="$build/apps/pelmora"
shots="$build/artifacts/screenshots/xvfb-game"
if [ ! -x "$game" ]; then
  echo "xvfb-game: $game is not built" >&2
  exit 1
fi
rm -rf "$shots"
mkdir -p "$shots"
data="$(mktemp -d)"
trap 'rm -rf "$data"' EXIT

# A whole game takes a minute or two of real time; a stuck one is cut off.
status=0
timeout 600 xvfb-run -a -s "-screen 0 1280x720x24" \
  "$game" --data "$data" --autoplay rule --games 1 --screenshots "$shots" --seed 7 \
  > "$shots/run.log" 2>&1 || status=$?
cat "$shots/run.log"
if [ "$status" -ne 0 ]; then
  echo "xvfb-game: the game ended with status $status" >&2
  exit 1
fi

missing=0
check_screenshots xvfb-game "$shots" deal settle || missing=1
[ "$missing" -eq 0 ] || exit 1
echo "xvfb-game: $(ls "$shots"/*.png | wc -l) screenshots in $shots"
