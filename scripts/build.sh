#!/usr/bin/env bash
# Configures and builds the project into ${VEY_BUILD_DIR:-build}: every target, or only the targets named
# as arguments (with what they depend on).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VEY_BUILD_DIR:-$root/build}
jobs=${VEY_JOBS:-$(nproc)}
# Without full debug information unless VEY_DEBUG_INFO=ON asks for it (a developer's build for gdb).
# The subsystem libraries compile in batches (VEY_UNITY_BUILD=OFF compiles each file alone, as an IDE does).
# Compiled with clang: it builds this tree in half the time of GCC, the test programs with their shared
# precompiled header in a fifth. A build folder keeps the compiler it was made with, and the settings given
# to it; VEY_CC/VEY_CXX name another compiler, which makes the folder anew.
compilers=()
if [[ ! -f $build/CMakeCache.txt ]]; then
  compilers=(-DCMAKE_C_COMPILER="${VEY_CC:-clang}" -DCMAKE_CXX_COMPILER="${VEY_CXX:-clang++}")
else
  [[ -z ${VEY_CC:-} ]] || compilers+=(-DCMAKE_C_COMPILER="$VEY_CC")
  [[ -z ${VEY_CXX:-} ]] || compilers+=(-DCMAKE_CXX_COMPILER="$VEY_CXX")
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEY_DEBUG_INFO="${VEY_DEBUG_INFO:-OFF}" \
  -DVEY_UNITY_BUILD="${VEY_UNITY_BUILD:-ON}" "${compilers[@]}" >/dev/null
if (($# > 0)); then
  cmake --build "$build" -j "$jobs" --target "$@"
else
  cmake --build "$build" -j "$jobs"
fi
