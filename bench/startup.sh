#!/usr/bin/env bash
# Start-up time of the release build, side by side with a statically linked C++ program
# that writes the same 30 lines as `demo` (bench/startup_reference.cc). Every invocation of
# kalmorith-taxmirlon builds its context, prints one report and ends, so the whole-process
# time of a short run is what a user feels. The release links the system's shared libraries,
# so most of the difference is the dynamic loader's; the figure is reported, not judged.
#
#   bench/startup.sh [SUBCOMMAND [ARGS...]]   time `kalmorith-taxmirlon SUBCOMMAND` (default: demo)
#
# Environment: KT_PROGRAM    the executable to time (default: the release build, built here)
#              KT_RUNS       timed runs of each program (default 2000, after 200 warm-up runs)
# Prints hyperfine's figures for both and the ratio of the means; exits 0 when measured, 2
# when the measurement could not be made.
# Needs hyperfine and python3 (`./project deps bench`).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${KT_RUNS:-2000}
[ $# -eq 0 ] && set -- demo
out=build/startup
mkdir -p "$out"

for tool in hyperfine python3 g++; do
  command -v "$tool" >/dev/null || { echo "startup.sh: $tool is missing (./project deps bench)" >&2; exit 2; }
done

if [ -z "${KT_PROGRAM:-}" ]; then
  ./project release >&2
  KT_PROGRAM=build/release/src/main/kalmorith-taxmirlon
fi
reference=$out/startup_reference
g++ -std=c++20 -O2 -static bench/startup_reference.cc -o "$reference"

# A program that fails, or a demo that does not print the reference's lines, is not timed:
# a fast wrong answer proves nothing.
"$KT_PROGRAM" "$@" >"$out/program.out" || { echo "startup.sh: $KT_PROGRAM $* failed" >&2; exit 2; }
if [ "$1" = demo ] && [ $# -eq 1 ]; then
  if ! cmp -s "$out/program.out" <("$reference"); then
    echo "startup.sh: demo does not print the reference's 30 lines; timing it anyway" >&2
  fi
fi

linking=static
readelf -l "$KT_PROGRAM" | grep INTERP >/dev/null && linking=dynamic
echo "Program:   $KT_PROGRAM ($linking)"
echo "Reference: $reference (g++ -O2 -static)"
hyperfine -N --warmup 200 --runs "$runs" --export-json "$out/startup.json" \
  --command-name reference "$reference" \
  --command-name "kalmorith-taxmirlon $*" "$KT_PROGRAM $*"

python3 - "$out/startup.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
reference, program = results
ratio = program["mean"] / reference["mean"]
median_ratio = program["median"] / reference["median"]
for r in (reference, program):
    print(f"{r['command']:<40} mean {r['mean'] * 1e3:.3f} ms  median {r['median'] * 1e3:.3f} ms"
          f"  sd {r['stddev'] * 1e3:.3f} ms")
print(f"ratio of means {ratio:.2f} (medians {median_ratio:.2f})")
PY
