#!/usr/bin/env bash
# The reconciliation of a generated month from its files, our program beside the DuckDB peer.
#   bench/reconcile_month.sh [N [DIR]]     (N: invoices, default 1000000; DIR: /tmp/kt-month)
# Generates the month once (gen_data.py, gstr2b_json.py), builds the release program and the
# benchmarks, runs the Google Benchmark cases of the whole process (time and peak memory, back
# to back and after a few seconds of idle each), checks that the counts of its CSV equal the
# generator's expected_N.txt, and then times the DuckDB peer on the same files when node and
# npm are there.
set -euo pipefail
cd "$(dirname "$0")/.."
n=${1:-1000000}
dir=${2:-/tmp/kt-month}
shared=$(cd .. && pwd)/shared/bench
mkdir -p "$dir"
if [ ! -f "$dir/gstr2b_$n.json" ]; then
  python3 "$shared/gen_data.py" "$n" "$dir"
  python3 "$shared/gstr2b_json.py" "$dir/gstr2b_$n.csv" "$dir/gstr2b_$n.json"
fi
# The same GSTR-2B lines as four downloads, for the month loader's benchmark
# (bench/purchase_month_benchmark.cc): four runs of lines, each its own file.
if [ ! -f "$dir/gstr2b_${n}_4of4.json" ]; then
  python3 - "$dir/gstr2b_$n.csv" "$dir/gstr2b_${n}" <<'PY'
import sys
lines = open(sys.argv[1], encoding="utf-8", newline="").read().split("\n")
header, rows = lines[0], [line for line in lines[1:] if line]
quarter = len(rows) // 4
for k in range(4):
    part = rows[k * quarter:(k + 1) * quarter] if k < 3 else rows[3 * quarter:]
    with open("%s_%dof4.csv" % (sys.argv[2], k + 1), "w", encoding="utf-8", newline="") as f:
        f.write(header + "\n" + "\n".join(part) + "\n")
PY
  for k in 1 2 3 4; do
    python3 "$shared/gstr2b_json.py" "$dir/gstr2b_${n}_${k}of4.csv" "$dir/gstr2b_${n}_${k}of4.json"
  done
fi
./project release >/dev/null
./project bench >/dev/null
program=build/release/src/main/kalmorith-taxmirlon

KT_PROGRAM=$program KT_BENCH_DATA=$dir build/bench/bench/engine_benchmarks \
  --benchmark_filter="BM_ReconcileMonthFromFiles(AfterIdle)?/$n/"
if [ "$n" = 1000000 ]; then
  KT_BENCH_DATA=$dir build/bench/bench/engine_benchmarks \
    --benchmark_filter=BM_LoadPurchaseMonthFourDownloads
fi

# The counts of the report against the generator's.
"$program" reconcile --gstr2b "$dir/gstr2b_$n.json" --register "$dir/purchase_register_$n.csv" \
  --format csv --output "$dir/out_$n.csv"
python3 - "$dir/out_$n.csv" "$dir/expected_$n.txt" <<'PY'
import collections, csv, sys
counts = collections.Counter(row["status"] for row in csv.DictReader(open(sys.argv[1], encoding="utf-8")))
expected = dict(line.strip().split("=", 1) for line in open(sys.argv[2]) if "=" in line)
ok = all(int(expected[k]) == counts[k] for k in ("ExactMatch", "ValueMismatch", "MissingInGstr2b", "MissingInPurchaseBooks"))
ok = ok and int(expected["total_records"]) == sum(counts.values())
print("counts", dict(counts), "match expected" if ok else "DIFFER from expected", expected)
sys.exit(0 if ok else 1)
PY

if command -v node >/dev/null && command -v npm >/dev/null; then
  peer=$(mktemp -d)
  cp "$shared/duckdb/"*.mjs "$shared/duckdb/package.json" "$peer/"
  (cd "$peer" && npm install --silent >/dev/null 2>&1) || { echo "DuckDB peer: npm install failed"; exit 0; }
  echo "DuckDB peer, CSV:"
  /usr/bin/time -f "  %e s, %M KiB peak" node "$peer/recon_csv.mjs" "$dir/purchase_register_$n.csv" \
    "$dir/gstr2b_$n.csv" "$dir/duckdb_csv_$n.csv"
  echo "DuckDB peer, JSON:"
  /usr/bin/time -f "  %e s, %M KiB peak" node "$peer/recon_json.mjs" "$dir/purchase_register_$n.csv" \
    "$dir/gstr2b_$n.json" "$dir/duckdb_json_$n.csv"
  rm -rf "$peer"
fi
