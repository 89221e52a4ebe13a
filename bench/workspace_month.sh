#!/usr/bin/env bash
# The workspace beside the stateless reconciliation of the same files, in one run.
#   bench/workspace_month.sh [RUNS [DIR]]   (RUNS: runs of each case, default 3; DIR: /tmp/ws-data)
# KT_PROGRAM=PATH runs that program instead of building the bench build's.
# Every case is the program of the bench build, pinned to two cores (taskset -c 0,1), timed
# with its peak memory by /usr/bin/time; the median of RUNS runs is printed:
#   stateless  reconcile --gstr2b MONTH --register REGISTER (the generator's 1M month)
#   import     the same files into a new workspace, reconciled
#   again      reconcile --workspace with no files: the month held, reconciled again
#   year       reconcile --workspace with no files over a workspace of 12 periods of 100,000
#              invoices each (the generator's 100k month, its numbers and vouchers made each
#              month's own) and the register of the year
# and then the ratios the workspace is held to: import against stateless, peak memory against
# the files imported, the database against the files it holds.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
dir=${2:-/tmp/ws-data}
shared=$(cd .. && pwd)/shared/bench
[ -d "$shared" ] || shared=/work/shared/bench
program=${KT_PROGRAM:-build/bench/src/main/kalmorith-taxmirlon}  # KT_PROGRAM: another build
pin=(taskset -c 0,1)
as_of=2026-12-18

mkdir -p "$dir"
month_json=$dir/gstr2b_1000000.json
month_register=$dir/purchase_register_1000000.csv
if [ ! -f "$month_json" ] || [ ! -f "$month_register" ]; then
  python3 "$shared/gen_data.py" 1000000 "$dir"
  python3 "$shared/gstr2b_json.py" "$dir/gstr2b_1000000.csv" "$month_json"
fi
year=$dir/year
if [ ! -f "$year/register.csv" ]; then
  mkdir -p "$year"
  python3 "$shared/gen_data.py" 100000 "$year"
  python3 - "$year" <<'PY'
import sys
year = sys.argv[1]
register = open(f"{year}/purchase_register_100000.csv", encoding="utf-8").read().split("\n")
statement = open(f"{year}/gstr2b_100000.csv", encoding="utf-8").read().split("\n")
with open(f"{year}/register.csv", "w", encoding="utf-8", newline="\n") as out:
    out.write(register[0] + "\n")
    for month in range(1, 13):
        own = lambda line: line.replace("INV/2026-27/", "INV/M%02d/" % month).replace(
            "V-PO-", "V-PO-%02d-" % month)
        out.write("".join(own(line) + "\n" for line in register[1:] if line))
        with open(f"{year}/gstr2b_{month:02d}.csv", "w", encoding="utf-8", newline="\n") as g:
            g.write(statement[0] + "\n" + "".join(own(line) + "\n" for line in statement[1:] if line))
PY
  for m in 01 02 03 04 05 06 07 08 09 10 11 12; do
    python3 "$shared/gstr2b_json.py" "$year/gstr2b_$m.csv" "$year/gstr2b_$m.json" --period "${m}2026"
  done
fi
[ -n "${KT_PROGRAM:-}" ] || ./project bench >/dev/null

# run NAME PREPARE -- COMMAND...: RUNS runs of COMMAND (after PREPARE, untimed); their seconds
# and peak KiB go to $dir/times_NAME.
run() {
  local name=$1 prepare=$2
  shift 3
  : >"$dir/times_$name"
  for _ in $(seq "$runs"); do
    eval "$prepare"
    "${pin[@]}" /usr/bin/time -f "%e %M" -a -o "$dir/times_$name" "$@" >/dev/null \
      2>"$dir/err_$name" || { echo "$name failed:" >&2; cat "$dir/err_$name" >&2; exit 1; }
  done
}
files=(--gstr2b "$month_json" --register "$month_register")
ws=$dir/ws_month
run stateless : -- "$program" reconcile "${files[@]}" --output "$dir/out_stateless.txt"
run import "rm -rf $ws" -- "$program" reconcile --workspace "$ws" "${files[@]}" --as-of "$as_of" \
  --output "$dir/out_import.txt"
run again : -- "$program" reconcile --workspace "$ws" --as-of "$as_of" --output "$dir/out_again.txt"
month_db=$(stat -c %s "$ws/workspace.sqlite")

year_ws=$dir/ws_year
built_by="$(realpath "$program") $(stat -c %Y "$program")"
if [ "$(cat "$year_ws.built-by" 2>/dev/null)" != "$built_by" ]; then
  rm -rf "$year_ws"
  year_files=()
  for m in 01 02 03 04 05 06 07 08 09 10 11 12; do year_files+=(--gstr2b "$year/gstr2b_$m.json"); done
  "$program" reconcile --workspace "$year_ws" "${year_files[@]}" --register "$year/register.csv" \
    --as-of "$as_of" --output "$dir/out_year.txt" 2>/dev/null
  echo "$built_by" >"$year_ws.built-by"
fi
run year : -- "$program" reconcile --workspace "$year_ws" --as-of "$as_of" \
  --output "$dir/out_year.txt"
year_db=$(stat -c %s "$year_ws/workspace.sqlite")
year_bytes=$(cat "$year"/gstr2b_??.json "$year/register.csv" | wc -c)

python3 - "$dir" "$runs" "$(stat -c %s "$month_json")" "$(stat -c %s "$month_register")" \
  "$month_db" "$year_db" "$year_bytes" <<'PY'
import statistics, sys
dir, runs = sys.argv[1], int(sys.argv[2])
json_bytes, register_bytes, month_db, year_db, year_bytes = map(int, sys.argv[3:])
files = json_bytes + register_bytes
median = {}
for name in ("stateless", "import", "again", "year"):
    rows = [line.split() for line in open(f"{dir}/times_{name}") if line.strip()]
    rows = [r for r in rows if len(r) == 2 and r[0][0].isdigit()]
    seconds = statistics.median(float(r[0]) for r in rows)
    kib = statistics.median(int(r[1]) for r in rows)
    median[name] = (seconds, kib)
    print(f"{name:9}  {seconds:7.2f} s  {kib / 1024:8.0f} MiB peak   (median of {len(rows)}:"
          f" {', '.join(r[0] for r in rows)} s)")
s, i = median["stateless"][0], median["import"][0]
print(f"import / stateless       {i / s:5.2f}x   (at most 3x)")
print(f"import peak / files      {median['import'][1] * 1024 / files:5.2f}x   (at most 1.5x;"
      f" files {files / 2**20:.0f} MiB)")
print(f"year, reconciled again   {median['year'][0]:5.2f} s   (at most 2 s)")
print(f"month database / files   {month_db / files:5.2f}x   ({month_db / 2**20:.0f} MiB; at most 1.5x)")
print(f"year database / files    {year_db / year_bytes:5.2f}x   ({year_db / 2**20:.0f} MiB)")
PY
