#!/usr/bin/env bash
# Runs one share of a QtTest program's test functions, so that a long program runs as several tests of
# ctest, side by side: the functions it lists (-functions) are dealt out to COUNT shares by their times in
# tests/support/FunctionCosts.txt (the longest first, each to the share with the least so far; a function
# not listed counts one second), and this runs share NUMBER (from 1), its functions in the program's order,
# with initTestCase and cleanupTestCase as ever.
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
mapfile -t mine < <(printf '%s\n' "${functions[@]}" | awk -v program="$(basename "$program")" -v count="$count" \
  -v number="$number" -v costs="$costs" '
  BEGIN {
    while ((getline line < costs) > 0)
      if (split(line, f, " ") == 3 && f[1] == program)
        cost[f[2]] = f[3] + 0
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
