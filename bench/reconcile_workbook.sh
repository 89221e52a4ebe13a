#!/usr/bin/env bash
# The month's reconciliation written as a workbook beside the same written as CSV.
#   bench/reconcile_workbook.sh [N [DIR [PROGRAM]]]   (N: invoices, default 1000000; DIR:
#                                                     /tmp/kt-month; PROGRAM: the release build)
# Generates the month once (gen_data.py, gstr2b_json.py), then runs each form on two cores
# (taskset -c 0,1) under /usr/bin/time -v and prints its wall time and peak memory, and the
# workbook's over the CSV's. The Google Benchmark case BM_ReconcileMonthReportForm runs the
# same two command lines.
set -euo pipefail
cd "$(dirname "$0")/.."
n=${1:-1000000}
dir=${2:-/tmp/kt-month}
program=${3:-build/release/src/main/kalmorith-taxmirlon}
shared=$(cd .. && pwd)/shared/bench
mkdir -p "$dir"
if [ ! -f "$dir/gstr2b_$n.json" ]; then
  python3 "$shared/gen_data.py" "$n" "$dir"
  python3 "$shared/gstr2b_json.py" "$dir/gstr2b_$n.csv" "$dir/gstr2b_$n.json"
fi
[ -x "$program" ] || ./project release >/dev/null

declare -A seconds kib
for format in csv xlsx; do
  /usr/bin/time -v -o "$dir/time_$format.txt" taskset -c 0,1 "$program" reconcile \
    --gstr2b "$dir/gstr2b_$n.json" --register "$dir/purchase_register_$n.csv" \
    --format "$format" --output "$dir/out_$n.$format"
  elapsed=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$dir/time_$format.txt")
  seconds[$format]=$(awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }' \
    <<<"$elapsed")
  kib[$format]=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$dir/time_$format.txt")
  printf '%-4s  %8.2f s  %8d KiB peak  %s\n' "$format" "${seconds[$format]}" "${kib[$format]}" \
    "$(du -h "$dir/out_$n.$format" | cut -f1)"
done
awk -v t="${seconds[xlsx]}" -v m="${kib[xlsx]}" -v c="${kib[csv]}" 'BEGIN {
  printf "workbook: %.2f s (target 10), peak memory %.2fx the CSV report'"'"'s (target 1.5)\n", t, m / c
}'
