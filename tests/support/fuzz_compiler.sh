# Sourced by the fuzz scripts: sets cxx to clang++ once it is known to build a libFuzzer target in the
# folder $work (made here), or exits 77 (skipped) when clang or its fuzzer runtime is not installed.
cxx=$(command -v clang++ || true)
if [[ -z "$cxx" ]]; then
  echo "fuzz: clang++ not installed, skipped"
  exit 77
fi
mkdir -p "$work/corpus"
probe="$work/probe.cpp"
echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$probe"
if ! "$cxx" -fsanitize=fuzzer "$probe" -o "$work/probe" 2>/dev/null; then
  echo "fuzz: the libFuzzer runtime (libclang-rt-dev) is not installed, skipped"
  exit 77
fi
