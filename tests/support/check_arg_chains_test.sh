#!/usr/bin/env bash
# The chained-arg check finds every chain of the fixture (also across lines, around comments and raw
# strings, through parentheses around the first call, after a character literal of a quote, and through
# a variable, also from a later declarator and through QString(v) or std::move(v)) and nothing in the
# clean file.
set -u
script=$1 data=$2
out=$(/usr/bin/python3 "$script" "$data" "$data/chains.cpp.txt" "$data/clean.cpp.txt"); rc=$?
expected="chains.cpp.txt:2: chained QString::arg; use one .arg(a, b, ...)
chains.cpp.txt:4: chained QString::arg; use one .arg(a, b, ...)
chains.cpp.txt:6: chained QString::arg; use one .arg(a, b, ...)
chains.cpp.txt:7: chained QString::arg; use one .arg(a, b, ...)
chains.cpp.txt:8: chained QString::arg; use one .arg(a, b, ...)
chains.cpp.txt:9: chained QString::arg; use one .arg(a, b, ...)
chains.cpp.txt:10: chained QString::arg; use one .arg(a, b, ...)
chains.cpp.txt:13: chained QString::arg; use one .arg(a, b, ...)
chains.cpp.txt:18: chained QString::arg; use one .arg(a, b, ...)
chains.cpp.txt:22: chained QString::arg; use one .arg(a, b, ...)
chains.cpp.txt:27: chained QString::arg; use one .arg(a, b, ...)
11 chained QString::arg call(s)"
if [[ $rc -ne 1 || "$out" != "$expected" ]]; then
  printf 'exit %s, output:\n%s\nexpected:\n%s\n' "$rc" "$out" "$expected"
  exit 1
fi
echo "check finds the eleven chains and nothing else"
