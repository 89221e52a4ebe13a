#!/bin/sh
# The MCP client test as ctest runs it: run.sh SOURCE WORK PROGRAM TESTDATA.
# Installs the pinned packages of SOURCE/package-lock.json into WORK once (again only when the
# lock file changes), then drives PROGRAM with client_test.mjs. Without node the test is
# skipped (status 77) with a message; ./project installs nodejs and npm.
set -eu
source=$1 work=$2 program=$3 testdata=$4
if ! command -v node >/dev/null 2>&1; then
  echo "SKIPPED: node is not installed (./project test installs Debian's nodejs and npm)"
  exit 77
fi
mkdir -p "$work"
cp "$source/package.json" "$source/package-lock.json" "$source/client_test.mjs" "$work/"
stamp=$work/node_modules/.package-lock.json.installed
if ! cmp -s "$source/package-lock.json" "$stamp" 2>/dev/null; then
  (cd "$work" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$source/package-lock.json" "$stamp"
fi
cd "$work"
exec node client_test.mjs "$program" "$testdata"
