#!/usr/bin/env bash
# Two whole online games between two game windows under Xvfb, the second on the deal that follows
# the first, meeting through one room server:
# each window's autoplayer signs in, presses "Online Game" and the Beginner table, and plays its
# side through the window's mouse events. The screenshots of both (the waiting room, the side
# screen with its waiting text, deal, questions, settlement, and the game-over screen should it
# come up) are kept in build/artifacts/screenshots/xvfb-online/{alpha,bravo} (CI keeps that folder).
# Usage: scripts/xvfb-online.sh [build-dir]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/screenshots-check.sh
build="${1:-build}"
game="$build/apps/pelmora"
server="$build/apps/pelmora-server"
shots="$build/artifacts/screenshots/xvfb-online"
for p in "$game" "$server"; do
  if [ ! -x "$p" ]; then
    echo "xvfb-online: $p is not built" >&2
    exit 1
  fi
done
rm -rf "$shots"
mkdir -p "$shots/alpha" "$shots/bravo"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The room server on a free loopback port; the games find it through their settings file.
"$server" --listen 127.0.0.1:0 > "$work/server.out" 2> "$shots/server.log" &
pids+=($!)
port=""
for _ in $(seq 1 100); do
  port=$(sed -nE 's/^listening on 127\.0\.0\.1:([0-9]+)$/\1/p' "$work/server.out")
  [ -n "$port" ] && break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "xvfb-online: the room server did not start" >&2
  exit 1
fi
echo "room_server = 127.0.0.1:$port" > "$work/settings.ini"
rooms() { curl -s "http://127.0.0.1:$port/metrics" | sed -nE 's/^pelmora_rooms ([0-9]+)$/\1/p'; }

play() {  # name seed
  mkdir -p "$work/$1"
  timeout 600 xvfb-run -a -s "-screen 0 1280x720x24" \
    "$game" --data "$work/$1" --settings "$work/settings.ini" --autoplay rule --debug-log --online "$1" --games 2 \
    --screenshots "$shots/$(echo "$1" | tr 'A-Z' 'a-z')" --seed "$2" > "$shots/$1.log" 2>&1
}

# The first window opens its room before the second looks for one, so they meet in it.
play Alpha 7 &
first=$!
pids+=($first)
for _ in $(seq 1 600); do
  [ "$(rooms)" = "1" ] && break
  if ! kill -0 "$first" 2>/dev/null; then break; fi
  sleep 0.1
done
if [ "$(rooms)" != "1" ]; then
  echo "xvfb-online: the first window did not open a room" >&2
  cat "$shots/Alpha.log" >&2
  exit 1
fi
status=0
play Bravo 8 || status=$?
wait "$first" || status=$?
# Each window's own log (--debug-log) stays beside its screenshots; here, what each said at its end,
# and the ends of both logs when a game did not end well.
grep -h '^pelmora: \|Online game over' "$shots/Alpha.log" "$shots/Bravo.log" || true
if [ "$status" -ne 0 ]; then
  echo "xvfb-online: a game ended with status $status" >&2
  tail -n 80 "$shots/Alpha.log" "$shots/Bravo.log" >&2
  exit 1
fi

missing=0
for side in alpha bravo; do
  # The first window waits in its room on the side screen; the second finds the room full and
  # goes straight to the table. The game-over screen is not required: no step of online play
  # shows it yet.
  kinds="waitroom deal settle"
  [ "$side" = alpha ] && kinds="waitroom side deal settle"
  # shellcheck disable=SC2086 # the kinds are words
  check_screenshots xvfb-online "$shots/$side" $kinds || missing=1
done
# Both windows settled two games: the first, and the one of the next deal.
for name in Alpha Bravo; do
  if ! grep -q "pelmora: 2 games settled" "$shots/$name.log"; then
    echo "xvfb-online: $name did not settle both games" >&2
    missing=1
  fi
done
if [ "$missing" -ne 0 ]; then
  tail -n 80 "$shots/Alpha.log" "$shots/Bravo.log" >&2
  exit 1
fi
echo "xvfb-online: $(ls "$shots"/*/*.png | wc -l) screenshots in $shots"
