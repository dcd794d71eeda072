#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs them side by side, each for a bounded time.
#
# Usage: fuzz/run.sh [seconds] [target...] [libFuzzer option...]
#   seconds   how long each target runs (default 30)
#   target    payload deal script settings prefs version_page rich_text rooms_codec peer_texts
#             (default: all of them)
#   options   anything starting with '-' goes to every target's libFuzzer (e.g. -jobs=2)
# PELMORA_FUZZ_STRICT=1 also checks the promises some readers are known to break (fuzz/README.md).
#
# The build, the growing corpora and the logs live in build-fuzz/ (PELMORA_FUZZ_DIR; not
# committed): build-fuzz/corpus/<target>/ grows from the seeds in fuzz/corpus/<target>/, a failing
# input is written to build-fuzz/artifacts/<target>/, the output to build-fuzz/logs/<target>.log.
# Exit code 0: every target ran its time with no crash, leak, undefined behaviour or broken
# promise; 1: a target failed (its log's end is shown); 2: a bad argument.
set -euo pipefail
cd "$(dirname "$0")/.."

ALL=(payload deal script settings prefs version_page rich_text rooms_codec peer_texts)
seconds=30
if [ $# -gt 0 ] && [[ $1 =~ ^[0-9]+$ ]]; then
  seconds=$1
  shift
fi
targets=()
options=()
for arg in "$@"; do
  if [[ $arg == -* ]]; then
    options+=("$arg")
  elif [[ " ${ALL[*]} " == *" $arg "* ]]; then
    targets+=("$arg")
  else
    echo "fuzz/run.sh: unknown target '$arg' (targets: ${ALL[*]})" >&2
    exit 2
  fi
done
if [ ${#targets[@]} -eq 0 ]; then targets=("${ALL[@]}"); fi
if [ "$seconds" -lt 1 ]; then
  echo "fuzz/run.sh: the time must be at least one second" >&2
  exit 2
fi

out="${PELMORA_FUZZ_DIR:-build-fuzz}"
mkdir -p "$out/logs"
if [ ! -f "$out/build.ninja" ]; then
  # -O1 keeps the readers' assertions (no NDEBUG) and runs fast enough.
  if ! cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER="${CC_FUZZ:-clang}" -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++}" \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
      -DPELMORA_FUZZ=ON -DPELMORA_DESKTOP=OFF -DPELMORA_BENCH=OFF >"$out/logs/configure.log" 2>&1; then
    cat "$out/logs/configure.log" >&2
    rm -f "$out/build.ninja"
    exit 1
  fi
fi
binaries=()
for t in "${targets[@]}"; do binaries+=("${t}_fuzz"); done
ninja -C "$out" -j"${PELMORA_FUZZ_JOBS:-8}" "${binaries[@]}"

export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$out/corpus/$t" "$out/artifacts/$t"
  # New inputs go to the first corpus directory; the seeds are read from the second.
  "$out/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$out/artifacts/$t/" "${options[@]}" \
    "$out/corpus/$t" "fuzz/corpus/$t" >"$out/logs/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  log="$out/logs/$t.log"
  if wait "${pids[$i]}"; then
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 || true)
    cov=$(sed -nE 's/.* cov: ([0-9]+) ft: ([0-9]+) corp: ([0-9]+).*/cov \1, ft \2, corpus \3/p' <<<"$done_line")
    runs=$(sed -nE 's/^stat::number_of_executed_units:[[:space:]]+([0-9]+)/\1/p' "$log" | tail -n 1)
    rate=$(sed -nE 's/^stat::average_exec_per_sec:[[:space:]]+([0-9]+)/\1/p' "$log" | tail -n 1)
    echo "fuzz: $t: clean, ${runs:-?} runs in ${seconds} s (${rate:-?}/s), ${cov:-no coverage line}"
  else
    failed=1
    echo "fuzz: $t: FAILED (log: $log; input kept in $out/artifacts/$t/)" >&2
    tail -n 60 "$log" >&2
  fi
done
exit "$failed"
