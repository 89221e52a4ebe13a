#!/usr/bin/env bash
# The register from a workbook beside the register from CSV (workbook_register_benchmark.cc):
#   bench/workbook_register.sh [BENCH_BUILD [DATA_DIR]]
# makes the generator's 100,000-row register in DATA_DIR (default /tmp/kt-workbook-bench),
# writes it as an .xlsx with openpyxl (write-only mode; half a minute), and runs the two
# cases of the benchmark build (default build/bench, `./project bench` makes it).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/bench}
data=${2:-/tmp/kt-workbook-bench}
mkdir -p "$data"
if [ ! -f "$data/purchase_register_100000.xlsx" ]; then
  python3 /work/shared/bench/gen_data.py 100000 "$data"
  /usr/bin/python3 bench/register_to_xlsx.py "$data/purchase_register_100000.csv" \
    "$data/purchase_register_100000.xlsx"
fi
KT_WORKBOOK_BENCH_DIR=$data "$build/bench/engine_benchmarks" \
  --benchmark_filter='BM_RegisterFrom(Csv|Workbook)' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true
