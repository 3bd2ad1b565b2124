#!/usr/bin/env bash
# Builds the volume-reader fuzz target with clang's libFuzzer and AddressSanitizer and runs it for a
# bounded time. Exit 77 (skipped) when clang or its fuzzer runtime is not installed.
# Usage: run_fuzz.sh SOURCE_ROOT WORK_DIR [SECONDS]
set -euo pipefail
root=$1
work=$2
seconds=${3:-20}
# shellcheck source=../../support/fuzz_compiler.sh
. "$root/tests/support/fuzz_compiler.sh"
"$cxx" -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I "$root" "$root/backup/VolumeFormat.cpp" "$root/tests/backup/fuzz/fuzz_volume_reader.cpp" \
  -o "$work/fuzz_volume_reader"
# libFuzzer's own exit code for a finding is 77, which the tests read as skipped: a finding fails.
"$work/fuzz_volume_reader" -max_total_time="$seconds" -runs=5000000 -max_len=16384 -rss_limit_mb=1024 \
  -error_exitcode=1 -timeout_exitcode=1 -artifact_prefix="$work/" "$work/corpus"
