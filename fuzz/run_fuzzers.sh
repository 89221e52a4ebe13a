#!/usr/bin/env bash
# Runs the fuzz targets of the fuzz build: first each target replays its seed corpus and its
# kept crash inputs, then each fuzzes for SECONDS (default 60), two targets at a time.
#   fuzz/run_fuzzers.sh [SECONDS] [TARGET...]
#   fuzz/run_fuzzers.sh budget:SECONDS [TARGET...]
# The second form shares a fixed wall-clock budget among the targets (two run at a time), so
# that CI's fuzzing takes the same time however many readers there are.
# New inputs go to a temporary corpus, never into the tree. A crash, leak, timeout or
# out-of-memory fails the run; its log and every artifact (base64 and a hex dump) are
# printed, so that the input can be kept under fuzz/regressions/<target>/ from the log alone.
# KT_FUZZ_BUILD names the build directory (default build/fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
budget=
case "$seconds" in budget:*) budget=${seconds#budget:} ;; esac
build=${KT_FUZZ_BUILD:-build/fuzz}
if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for source in fuzz/*_fuzzer.cc; do
    name=${source#fuzz/}
    targets+=("${name%_fuzzer.cc}")
  done
fi

if [ -n "$budget" ]; then
  seconds=$((budget * 2 / ${#targets[@]}))
  ((seconds >= 10)) || seconds=10
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

saved_inputs() {  # the committed input directories of target $1
  local dir
  for dir in "fuzz/corpus/$1" "fuzz/regressions/$1"; do
    [ -d "$dir" ] && echo "$dir"
  done
  return 0
}

failed=()
echo "-- replaying the saved inputs"
for t in "${targets[@]}"; do
  mapfile -t dirs < <(saved_inputs "$t")
  if ! "$build/fuzz/${t}_fuzzer" -runs=0 -artifact_prefix="$work/" "${dirs[@]}" \
    >"$work/$t.replay.log" 2>&1; then
    echo "$t: a saved input fails"
    tail -n 60 "$work/$t.replay.log"
    failed+=("$t")
  else
    echo "$t: $(find "${dirs[@]}" -maxdepth 1 -type f | wc -l) saved inputs pass"
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "saved inputs fail: ${failed[*]}" >&2; exit 1; }

fuzz_one() {  # fuzz target $1 for $seconds; its exit status goes to $work/$1.status
  local t=$1 dict=()
  mkdir -p "$work/$t/corpus" "$work/$t/artifacts"
  mapfile -t dirs < <(saved_inputs "$t")
  [ -f "fuzz/dictionaries/$t.dict" ] && dict=("-dict=fuzz/dictionaries/$t.dict")
  local status=0
  timeout -k 10 $((seconds + 180)) "$build/fuzz/${t}_fuzzer" "$work/$t/corpus" "${dirs[@]}" \
    "${dict[@]}" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/$t/artifacts/" >"$work/$t.log" 2>&1 || status=$?
  echo "$status" >"$work/$t.status"
}

echo "-- fuzzing each target for $seconds s, two at a time"
for ((i = 0; i < ${#targets[@]}; i += 2)); do
  fuzz_one "${targets[i]}" &
  if ((i + 1 < ${#targets[@]})); then fuzz_one "${targets[i + 1]}" & fi
  wait
done

for t in "${targets[@]}"; do
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$t.log")
  status=$(cat "$work/$t.status")
  echo "$t: ${runs:-?} executions in $seconds s, exit status $status"
  if [ "$status" != 0 ]; then
    failed+=("$t")
    echo "---- $t log (last 80 lines)"
    tail -n 80 "$work/$t.log"
    for artifact in "$work/$t/artifacts"/*; do
      [ -f "$artifact" ] || continue
      echo "---- $t artifact $(basename "$artifact"), $(stat -c %s "$artifact") bytes, base64:"
      base64 -w 0 "$artifact"
      echo
      od -A x -t x1z -v "$artifact" | head -n 64
    done
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "fuzz targets failed: ${failed[*]}" >&2; exit 1; }
echo "fuzzing passed: ${#targets[@]} targets"
