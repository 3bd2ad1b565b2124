#!/usr/bin/env bash
# Configures and builds the project into ${VEY_BUILD_DIR:-build}: every target, or only the targets named
# as arguments (with what they depend on).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VEY_BUILD_DIR:-$root/build}
jobs=${VEY_JOBS:-$(nproc)}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if (($# > 0)); then
  cmake --build "$build" -j "$jobs" --target "$@"
else
  cmake --build "$build" -j "$jobs"
fi
