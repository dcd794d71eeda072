#!/usr/bin/env bash
# Builds the saved-game payload fuzz target with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it for a bounded time.
# Usage: fuzz/run.sh [seconds] (default 30). Extra arguments after the seconds go to libFuzzer.
# The build and the growing corpus live in build-fuzz/ (not committed); the seed inputs in
# fuzz/corpus/ are copied there first. Exit code 0: no crash and no broken promise.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
shift || true
out="${PELMORA_FUZZ_DIR:-build-fuzz}"
mkdir -p "$out/corpus" "$out/artifacts"
cp -n fuzz/corpus/* "$out/corpus/" 2>/dev/null || true
"${CXX_FUZZ:-clang++}" -std=c++20 -g -O1 -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Wall -Wextra -Wshadow -Wpedantic -I. \
  fuzz/PayloadFuzz.cpp services/SavedPayload.cpp -o "$out/payload_fuzz"
exec "$out/payload_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$out/artifacts/" "$@" "$out/corpus"
