#!/usr/bin/env bash
# Seeds a fuzz target's corpus with the tests' fixtures, each behind the byte that the target reads first.
# Usage: seeds.sh TARGET SOURCE_ROOT CORPUS
# TARGET: fuzz_iso2709_module, fuzz_marc_record_converter, fuzz_marc_text_reader, fuzz_sou_xml_reader
set -euo pipefail
target=$1
root=$2
corpus=$3
here=$root/tests/import/fuzz
data=$root/tests/import/data
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
seed() { # NAME BYTE FILE
  { printf "\\x$2"; cat "$3"; } >"$corpus/seed-$1"
}
case $target in
  fuzz_iso2709_module | fuzz_marc_record_converter)
    n=0
    for xml in "$data/iso2709/headings.xml" "$data/zebra/utf8.xml" "$data/zebra/marc8.xml"; do
      n=$((n + 1))
      if [[ $target == fuzz_iso2709_module ]]; then
        yaz-marcdump -i marcxml -o marc "$xml" >"$corpus/seed-$n.mrc"
        yaz-marcdump -i marcxml -o marc -t marc8 -l 9=32 "$xml" >"$corpus/seed-$n-marc8.mrc"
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
  *)
    echo "fuzz: unknown target $target" >&2
    exit 2 ;;
esac
