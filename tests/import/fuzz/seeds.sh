#!/usr/bin/env bash
# Builds one fuzz target of the import (and of the student-office file reader) with clang's libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer, seeds its corpus with the tests' fixtures, and runs it
# for a bounded time. Exit 77 (skipped) when clang or its fuzzer runtime is not installed.
# Usage: run_fuzz.sh TARGET SOURCE_ROOT WORK_DIR [SECONDS]
# TARGET: fuzz_iso2709_module, fuzz_marc_record_converter, fuzz_marc_text_reader, fuzz_sou_xml_reader
set -euo pipefail
target=$1
root=$2
work=$3/$1
seconds=${4:-20}
# shellcheck source=../../support/fuzz_compiler.sh
. "$root/tests/support/fuzz_compiler.sh"

here=$root/tests/import/fuzz
data=$root/tests/import/data
import=$root/import
case $target in
  fuzz_iso2709_module)
    sources=("$here/$target.cpp" "$import/MarcXmlLines.cpp" "$import/ImportCodePage.cpp" "$import/MarcText.cpp" "$import/Iso2709Record.cpp"
      "$import/RecordReading.cpp")
    packages=(Qt6Widgets yaz) ;;
  fuzz_marc_record_converter)
    sources=("$here/$target.cpp" "$import/CMarcRecordConverter.cpp" "$import/MarcText.cpp")
    packages=(Qt6Core) ;;
  fuzz_marc_text_reader)
    sources=("$here/$target.cpp" "$import/ImportEngine.cpp" "$import/ImportConvert.cpp" "$import/ImportMarcBn.cpp"
      "$import/ImportCodePage.cpp" "$import/ImportProgress.cpp" "$import/MarcText.cpp" "$root/catalog/CCoPublishedItem.cpp"
      "$import/RecordReading.cpp")
    packages=(Qt6Core yaz) ;;
  fuzz_sou_xml_reader)
    sources=("$here/$target.cpp" "$root/repository/CSouXmlReader.cpp" "$root/db/FileHelpers.cpp" "$root/db/AppPaths.cpp")
    packages=(Qt6Core libxml-2.0) ;;
  *)
    echo "fuzz: unknown target $target" >&2
    exit 2 ;;
esac
# shellcheck disable=SC2207
flags=($(pkg-config --cflags "${packages[@]}") -fno-sanitize=vptr)
# shellcheck disable=SC2207
libs=($(pkg-config --libs "${packages[@]}"))
"$cxx" -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I "$root" "${flags[@]}" \
  "-DVEY_SCHEMA=\"$root/repository/Standard opisu ucznia 1_00.xsd\"" "${sources[@]}" "${libs[@]}" -o "$work/$target"

# Seeds, once: the tests' fixtures, each behind the byte that the target reads first.
seed() { # NAME BYTE FILE
  { printf "\\x$2"; cat "$3"; } >"$work/corpus/seed-$1"
}
if [[ -z "$(ls -A "$work/corpus")" ]]; then
  tmp=$work/seeds
  mkdir -p "$tmp"
  case $target in
    fuzz_iso2709_module | fuzz_marc_record_converter)
      n=0
      for xml in "$data/iso2709/headings.xml" "$data/zebra/utf8.xml" "$data/zebra/marc8.xml"; do
        n=$((n + 1))
        if [[ $target == fuzz_iso2709_module ]]; then
          yaz-marcdump -i marcxml -o marc "$xml" >"$work/corpus/seed-$n.mrc"
          yaz-marcdump -i marcxml -o marc -t marc8 -l 9=32 "$xml" >"$work/corpus/seed-$n-marc8.mrc"
        else
          yaz-marcdump -i marcxml -o line "$xml" >"$tmp/$n.txt"
          seed "$n.txt" 09 "$tmp/$n.txt"
        fi
      done ;;
    fuzz_marc_text_reader)
      for f in "$here"/seeds/*.txt "$data"/bib_export_*.txt; do seed "$(basename "$f")" 01 "$f"; done ;;
    fuzz_sou_xml_reader)
      seed pupils.xml 02 "$here/seeds/pupils.xml"
      seed teachers.xml 01 "$here/seeds/teachers.xml" ;;
  esac
fi
cd "$work"
# libFuzzer's own exit code for a finding is 77, which the tests read as skipped: a finding fails.
"$work/$target" -max_total_time="$seconds" -max_len=16384 -rss_limit_mb=1024 -timeout=10 -error_exitcode=1 -timeout_exitcode=1 \
  -artifact_prefix="$work/" \
  ${VEY_FUZZ_ARGS:-} "$work/corpus"
