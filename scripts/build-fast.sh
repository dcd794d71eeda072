#!/usr/bin/env bash
# Builds the simulator and the benchmarks as Release optimised with a profile of the simulator's
# own games (GCC's profile-guided optimisation, cmake/ProfileGuided.cmake): an instrumented
# pelmora-sim is built in <build-dir>-profile and plays 3,000 games with each policy, on seeds that
# are not the benchmarks' (1..10); then <build-dir> is built from clean with that profile.
# Safe to run again: the old profile is removed before the training games.
# Usage: scripts/build-fast.sh [build-dir] [extra cmake arguments...]   (default: build-fast)
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build-fast}"
dir="${dir%/}"
shift || true
gen="$dir-profile"
case "$gen" in
  /*) profile="$gen/profile" ;;
  *) profile="$PWD/$gen/profile" ;;
esac

echo "build-fast: instrumented simulator in $gen"
cmake -S . -B "$gen" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMORA_DESKTOP=OFF \
  -DPELMORA_PROFILE_GENERATE="$profile" -DPELMORA_PROFILE_USE= "$@"
ninja -C "$gen" pelmora-sim

echo "build-fast: training games, profile in $profile"
rm -rf "$profile"
"$gen/apps/pelmora-sim" --games 3000 --seed 101 --policy rule --quiet
"$gen/apps/pelmora-sim" --games 3000 --seed 102 --policy random --quiet
if ! find "$profile" -name '*.gcda' -print -quit 2>/dev/null | grep -q .; then
  echo "build-fast: the training games wrote no profile into $profile" >&2
  exit 1
fi

# Ninja does not see a new profile, so the objects built from the last one are not kept.
echo "build-fast: optimised build in $dir"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMORA_DESKTOP=OFF \
  -DPELMORA_PROFILE_USE="$profile" -DPELMORA_PROFILE_GENERATE= "$@"
ninja -C "$dir" -t clean > /dev/null
ninja -C "$dir" pelmora-sim bench_games bench_table
