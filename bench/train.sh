#!/usr/bin/env bash
# The runs the release program's profile is recorded on (./project release): the files of a
# busy month written by sample-files, and every subcommand over them as a user runs it, with
# the reports' formats and options, then the built-in examples and the project's own test
# files for the rarer paths.
#   bench/train.sh BUILD      (BUILD: the instrumented build, e.g. build/release-train)
# Each run adds its counts to the profile directory the build names.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
program=$build/src/main/kalmorith-taxmirlon
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/sample-files" 200000 "$work"

# A run that fails stops the training: a profile of failing runs would optimise for failure.
run() {
  if ! "$program" "$@" >"$work/report" 2>"$work/errors"; then
    echo "bench/train.sh: failed: $program $*" >&2
    head -n 20 "$work/errors" >&2
    exit 1
  fi
}
month=(--gstr2b "$work/gstr2b.json" --register "$work/register.csv")
run reconcile "${month[@]}" --format csv --output "$work/out.csv"
run reconcile "${month[@]}" --tolerance 1 --match-numbers loose --format csv
run reconcile "${month[@]}" --tolerance 1 --match-numbers loose
run reconcile --gstr2b "$work/gstr2b_items.json" --register "$work/register_items.csv" --format json
run brs-match --statement "$work/statement.csv" --cash-book "$work/cash_book.csv" --format csv
run brs-match --statement "$work/statement.csv" --cash-book "$work/cash_book.csv"
run package --period 102026 --gstin 07AAAAA0000A1Z4 --sales "$work/sales.csv" --gstr1 "$work/gstr1.json" \
  --eligible-itc igst=100000 --eligible-itc cgst=50000 --eligible-itc sgst=50000

testdata=src/main/testdata
run reconcile --gstr2b "$testdata/reconcile/month_a.json" --gstr2b "$testdata/reconcile/month_b.json" \
  --register "$testdata/reconcile/register.csv" --tolerance 1 --match-numbers loose
run package --period 102026 --gstin 07AAAAA0000A1Z4 --sales "$testdata/returns/b2b.csv" \
  --gstr1 "$work/b2b.json" \
  --gstr2b "$testdata/returns/gstr2b_a.json" --gstr2b "$testdata/returns/gstr2b_b.json" \
  --register "$testdata/reconcile/register.csv" --tolerance 1 --match-numbers loose
run brs-match --statement "$testdata/books/icici.csv" --cash-book "$testdata/books/cash_book.csv"
run audit --trial-balance "$testdata/books/tb_unbalanced.csv"
run audit --trial-balance "$testdata/books/tb_balanced.csv" --format json
for args in status demo reconcile audit brs-match "itc-radar -s 27ABCDE1234F1Z5" "package -p 042027" mcp; do
  # shellcheck disable=SC2086  # the words of each built-in run
  run $args
done
