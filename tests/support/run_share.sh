#!/usr/bin/env bash
# Runs one share of a QtTest program's test functions, so that a long program runs as several tests of
# ctest, side by side: the functions it lists (-functions) are dealt out to COUNT shares by their times in
# tests/support/FunctionCosts.txt (the longest first, each to the share with the least so far; a function
# not listed counts one second), and this runs share NUMBER (from 1), its functions in the program's order,
# with initTestCase and cleanupTestCase as ever.
# A data-driven function whose rows the file lists one by one ("PROGRAM FUNCTION:TAG SECONDS", the tag as
# -datatags gives it) is dealt row by row instead (each row run as FUNCTION:TAG, a row not listed counting
# one second): only functions whose rows need nothing of one another are listed so.
# Usage: run_share.sh PROGRAM NUMBER COUNT [OPTIONS...]
set -euo pipefail
program=$1
number=$2
count=$3
shift 3
costs=${VEY_FUNCTION_COSTS:-$(cd "$(dirname "$0")" && pwd)/FunctionCosts.txt}
mapfile -t functions < <("$program" -functions | sed -n 's/^\([A-Za-z_][A-Za-z0-9_]*\)()$/\1/p')
if [[ ${#functions[@]} -eq 0 ]]; then
  echo "share: $program lists no test functions" >&2
  exit 1
fi
name=$(basename "$program")
# The functions dealt row by row, and the program's rows of them (a function whose rows cannot be listed
# goes whole).
mapfile -t byRows < <(awk -v program="$name" '$1 == program && NF >= 3 && index($2, ":") > 1 { print substr($2, 1, index($2, ":") - 1) }' \
  "$costs" | sort -u)
units=("${functions[@]}")
if [[ ${#byRows[@]} -gt 0 ]]; then
  mapfile -t rows < <("$program" -datatags 2>/dev/null | awk -v functions="${byRows[*]}" '
    BEGIN { n = split(functions, f, " "); for (i = 1; i <= n; i++) wanted[f[i]] = 1 }
    NF >= 3 && ($2 in wanted) { line = $0; sub(/^[^ ]+ [^ ]+ /, "", line); print $2 ":" line }' || true)
  units=()
  for fn in "${functions[@]}"; do
    mapfile -t own < <(printf '%s\n' "${rows[@]}" | awk -v p="$fn:" 'index($0, p) == 1')
    if [[ ${#own[@]} -gt 0 && -n ${own[0]} ]]; then units+=("${own[@]}"); else units+=("$fn"); fi
  done
fi
mapfile -t mine < <(printf '%s\n' "${units[@]}" | awk -v program="$name" -v count="$count" \
  -v number="$number" -v costs="$costs" '
  BEGIN {
    # "PROGRAM UNIT SECONDS", where the unit of a row (FUNCTION:TAG) may hold spaces.
    while ((getline line < costs) > 0) {
      n = split(line, f, " ")
      if (n >= 3 && f[1] == program) {
        unit = substr(line, length(f[1]) + 2)
        sub(/[ \t]+[^ \t]+[ \t]*$/, "", unit)
        cost[unit] = f[n] + 0
      }
    }
  }
  { name[NR] = $0; time[NR] = ($0 in cost) ? cost[$0] : 1; order[NR] = NR }
  END {
    # The longest first; among equal times, the program order.
    for (i = 2; i <= NR; i++) {
      j = i
      while (j > 1 && time[order[j - 1]] < time[order[j]]) {
        t = order[j]; order[j] = order[j - 1]; order[j - 1] = t; j--
      }
    }
    for (s = 1; s <= count; s++) load[s] = 0
    for (i = 1; i <= NR; i++) {
      best = 1
      for (s = 2; s <= count; s++)
        if (load[s] < load[best]) best = s
      share[order[i]] = best
      load[best] += time[order[i]]
    }
    for (i = 1; i <= NR; i++)
      if (share[i] == number) print name[i]
  }')
if [[ ${#mine[@]} -eq 0 ]]; then
  echo "share $number of $count: no functions"
  exit 0
fi
exec "$program" "$@" "${mine[@]}"
