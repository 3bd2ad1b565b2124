#!/usr/bin/env bash
# Runs a fuzz target the build made (tests/support/Fuzz.cmake) over its seed corpus:
#   runs N     a fixed number of inputs (the tests' default run); what it finds new is thrown away.
#   seconds S  for a bounded time (the long runs); the corpus it grows stays in WORK/corpus for the next.
# SEEDS (optional) and its arguments fill WORK/seeds once, the folder given last to it.
# Usage: run_fuzz.sh BINARY WORK (runs N | seconds S) [SEEDS ARGUMENTS...]
set -euo pipefail
binary=$1
work=$2
mode=$3
amount=$4
shift 4
mkdir -p "$work/seeds" "$work/corpus"
if [[ $# -gt 0 && -z "$(ls -A "$work/seeds")" ]]; then
  "$@" "$work/seeds"
fi
case $mode in
  runs)
    fresh=$(mktemp -d "$work/run.XXXXXX")
    trap 'rm -rf "$fresh"' EXIT
    limit=(-runs="$amount")
    dirs=("$fresh" "$work/seeds") ;;
  seconds)
    limit=(-max_total_time="$amount")
    dirs=("$work/corpus" "$work/seeds") ;;
  *)
    echo "fuzz: unknown mode $mode" >&2
    exit 2 ;;
esac
cd "$work"
# libFuzzer's own exit code for a finding is 77, which the tests read as skipped: a finding fails.
# shellcheck disable=SC2086
"$binary" "${limit[@]}" -max_len=16384 -rss_limit_mb=1024 -timeout=10 -error_exitcode=1 -timeout_exitcode=1 \
  -artifact_prefix="$work/" ${VEY_FUZZ_ARGS:-} "${dirs[@]}"
