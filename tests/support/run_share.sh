#!/usr/bin/env bash
# Runs one share of a QtTest program's test functions, so that a long program runs as several tests of
# ctest, side by side: the functions it lists (-functions), in their order, dealt out one by one to
# COUNT shares; this runs share NUMBER (from 1) with initTestCase and cleanupTestCase as ever.
# Usage: run_share.sh PROGRAM NUMBER COUNT [OPTIONS...]
set -euo pipefail
program=$1
number=$2
count=$3
shift 3
mapfile -t functions < <("$program" -functions | sed -n 's/^\([A-Za-z_][A-Za-z0-9_]*\)()$/\1/p')
if [[ ${#functions[@]} -eq 0 ]]; then
  echo "share: $program lists no test functions" >&2
  exit 1
fi
mine=()
for i in "${!functions[@]}"; do
  if (( i % count == number - 1 )); then
    mine+=("${functions[$i]}")
  fi
done
if [[ ${#mine[@]} -eq 0 ]]; then
  echo "share $number of $count: no functions"
  exit 0
fi
exec "$program" "$@" "${mine[@]}"
