#!/usr/bin/env bash
# Runs one share of a QtTest program's test functions, so that a long program runs as several tests of
# ctest, side by side: the functions it lists (-functions) are dealt out to COUNT shares by their times in
# tests/support/FunctionCosts.txt (the longest first, each to the share with the least so far; a function
# not listed counts one second), and this runs share NUMBER (from 1), its functions in the program's order,
# with initTestCase and cleanupTestCase as ever.
# A data-driven function whose rows the file lists one by one ("PROGRAM FUNCTION:TAG SECONDS", the tag as
# -datatags gives it) is dealt row by row instead (each row run as FUNCTION:TAG, a row not listed counting
# one second): only functions whose rows need nothing of one another are listed so. A function whose rows
# QtTest cannot run one by one, or cannot list, goes whole.
# Usage: run_share.sh PROGRAM NUMBER COUNT [OPTIONS...]
set -euo pipefail
program=$1
number=$2
count=$3
shift 3
costs=${VEY_FUNCTION_COSTS:-$(cd "$(dirname "$0")" && pwd)/FunctionCosts.txt}
# A listing that failed may lack functions: the share fails rather than leave them out.
listing=$("$program" -functions) || { echo "share: $program -functions failed" >&2; exit 1; }
mapfile -t functions < <(printf '%s\n' "$listing" | sed -n 's/^\([A-Za-z_][A-Za-z0-9_]*\)()$/\1/p')
if [[ ${#functions[@]} -eq 0 ]]; then
  echo "share: $program lists no test functions" >&2
  exit 1
fi
name=$(basename "$program")
# The functions dealt row by row, and the program's rows of them.
mapfile -t byRows < <(awk -v program="$name" '$1 == program && NF >= 3 && index($2, ":") > 1 { print substr($2, 1, index($2, ":") - 1) }' \
  "$costs" | sort -u)
units=("${functions[@]}")
# -datatags prints "CLASS FUNCTION" for a function without rows and "CLASS FUNCTION TAG" for each row (the
# tag as it stands, spaces too), with " __global__ TAG" after each when the program has global data. QtTest
# runs FUNCTION:TAG as the first row of that tag (an empty one: every row), so a function goes whole unless
# its rows can be run one by one: each tag there and of its own, the listing whole (its status 0), QtTest's
# own (one class), without global data. Lines that name no function of the program are the program's own.
if [[ ${#byRows[@]} -gt 0 ]] && ! tags=$("$program" -datatags 2>/dev/null); then
  echo "share: $program -datatags failed; its functions go whole" >&2
elif [[ ${#byRows[@]} -gt 0 ]]; then
  mapfile -t dealt < <(printf '%s\n' "$tags" | awk -v functions="${functions[*]}" -v wanted="${byRows[*]}" '
    BEGIN {
      n = split(functions, f, " ")
      for (i = 1; i <= n; i++) known[f[i]] = 1
      m = split(wanted, w, " ")
      for (i = 1; i <= m; i++) want[w[i]] = 1
    }
    !($2 in known) { next }
    {
      head = $1 " " $2
      if (substr($0, 1, length(head)) != head || (class != "" && $1 != class) || index($0, " __global__ ")) {
        plain = 1
        next
      }
      class = $1
      fn = $2
      if (length($0) == length(head)) { whole[fn] = 1; next }
      tag = substr($0, length(head) + 1)
      if (substr(tag, 1, 1) != " ") { plain = 1; next }
      tag = substr(tag, 2)
      if (tag == "" || (fn, tag) in seen) whole[fn] = 1
      seen[fn, tag] = 1
      rows[fn] = rows[fn] + 1
      row[fn, rows[fn]] = tag
    }
    END {
      for (i = 1; i <= n; i++) {
        fn = f[i]
        if (plain || !(fn in want) || (fn in whole) || rows[fn] == 0) { print fn; continue }
        for (j = 1; j <= rows[fn]; j++) print fn ":" row[fn, j]
      }
    }')
  # Each function there, as itself or by its rows.
  if [[ ${#dealt[@]} -ge ${#functions[@]} ]]; then units=("${dealt[@]}"); fi
fi
mapfile -t mine < <(printf '%s\n' "${units[@]}" | awk -v program="$name" -v count="$count" \
  -v number="$number" -v costs="$costs" '
  BEGIN {
    # "PROGRAM UNIT SECONDS", where the unit of a row (FUNCTION:TAG) may hold spaces, at its end too. A
    # function listed row by row that goes whole counts the time of its rows.
    while ((getline line < costs) > 0) {
      n = split(line, f, " ")
      if (n >= 3 && f[1] == program) {
        unit = substr(line, length(f[1]) + 2)
        sub(/[ \t][^ \t]+[ \t\r]*$/, "", unit)
        cost[unit] = f[n] + 0
        if ((c = index(unit, ":")) > 1) rowsCost[substr(unit, 1, c - 1)] += f[n] + 0
      }
    }
  }
  {
    name[NR] = $0
    time[NR] = ($0 in cost) ? cost[$0] : ($0 in rowsCost) ? rowsCost[$0] : 1
    order[NR] = NR
  }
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
# VEY_TEST_TIMES names a folder: the share writes the time of each of its functions and rows there too
# (QtTest's JUnit file NAME.NUMBER.xml), for tests/support/function_costs.py to refresh the times file from
# the run itself.
times=()
if [[ -n ${VEY_TEST_TIMES:-} ]]; then
  mkdir -p "$VEY_TEST_TIMES"
  times=(-o "$VEY_TEST_TIMES/$name.$number.xml,junitxml" -o -,txt)
fi
exec "$program" "${times[@]}" "$@" "${mine[@]}"
