#!/usr/bin/env bash
# One whole game against the computer in a real window under Xvfb: the autoplayer plays through
# the window's mouse events, and the screenshots of the deal, the questions and the settlement
# are kept in build/artifacts/screenshots (CI keeps that folder).
# Usage: scripts/xvfb-game.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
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
for kind in deal settle; do
  if ! ls "$shots"/*-"$kind"-*.png > /dev/null 2>&1; then
    echo "xvfb-game: no $kind screenshot" >&2
    missing=1
  fi
done
# Every screenshot is a whole 1280x720 PNG.
for f in "$shots"/*.png; do
  [ -e "$f" ] || continue
  if ! head -c 8 "$f" | od -An -tx1 | grep -q "89 50 4e 47 0d 0a 1a 0a"; then
    echo "xvfb-game: $f is not a PNG" >&2
    missing=1
  fi
  size=$(od -An -tu1 -j16 -N8 "$f" | awk '{print ($1*16777216+$2*65536+$3*256+$4) "x" ($5*16777216+$6*65536+$7*256+$8)}')
  if [ "$size" != "1280x720" ]; then
    echo "xvfb-game: $f is $size, not the 1280x720 window" >&2
    missing=1
  fi
done
[ "$missing" -eq 0 ] || exit 1
echo "xvfb-game: $(ls "$shots"/*.png | wc -l) screenshots in $shots"
