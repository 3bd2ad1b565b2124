#!/usr/bin/env bash
# tests/support/run_share.sh deals every test function of a program to exactly one share, whatever the
# number of shares (more shares than functions too), the functions' names (digits, underscores, data-driven
# ones), and the times file (a function it lists that the program no longer has, one it does not list); each
# share runs its functions in the program's order, after the options it was given (and after those that
# write its times, when VEY_TEST_TIMES asks for them). A program that lists no
# functions, or whose listing fails, fails. The rows of a function listed row by row each run in one share.
# Usage: run_share_test.sh RUN_SHARE
set -euo pipefail
share=${1:?usage: run_share_test.sh RUN_SHARE}
tmp=$(mktemp -d /tmp/run-share-test.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A stand-in test program: -functions lists $FUNCTIONS as QtTest does (then exits with $FUNCTIONS_STATUS);
# a run prints what it was asked to run.
program=$tmp/tst_fake
cat > "$program" <<'EOF'
#!/usr/bin/env bash
if [[ ${1:-} == -functions ]]; then
  [[ -n ${LIST_FAILS:-} ]] && exit 3
  echo "a note on the output"
  for f in $FUNCTIONS; do echo "$f()"; done
  exit "${FUNCTIONS_STATUS:-0}"
fi
# -datatags: each function, and the rows of $ROWS ("function|tag" separated by ";") under theirs, as QtTest
# prints them ($GLOBAL: a global data tag after each; $TAGS_NOTE: a line of the program's own first;
# $TAGS_STATUS: the exit status after the listing).
if [[ ${1:-} == -datatags ]]; then
  [[ -n ${TAGS_FAIL:-} ]] && exit 3
  [[ -n ${TAGS_NOTE:-} ]] && echo "$TAGS_NOTE"
  suffix=${GLOBAL:+ __global__ $GLOBAL}
  for f in $FUNCTIONS; do
    had=
    IFS=';' read -ra rows <<<"${ROWS:-}"
    for r in "${rows[@]}"; do
      [[ ${r%%|*} == "$f" ]] && { echo "TestFake $f ${r#*|}$suffix"; had=1; }
    done
    [[ -n $had ]] || echo "TestFake $f$suffix"
  done
  exit "${TAGS_STATUS:-0}"
fi
printf '%s\n' "$@"
EOF
chmod +x "$program"

costs=$tmp/costs.txt
cat > "$costs" <<'EOF'
# PROGRAM FUNCTION SECONDS
tst_fake longOne 40
tst_fake step2_of_3 12
tst_fake data_driven 12
tst_fake gone 99
tst_fake a1 3
tst_other a1 1000
EOF
export VEY_FUNCTION_COSTS=$costs
# The times of a run asked for (below) only where asked.
unset VEY_TEST_TIMES

check() {
  local functions=$1 count=$2 n out all=()
  export FUNCTIONS=$functions
  for ((n = 1; n <= count; n++)); do
    out=$(bash "$share" "$program" "$n" "$count" -silent -o x,txt) || fail "share $n of $count failed"
    if [[ $out == "share $n of $count: no functions" ]]; then continue; fi
    mapfile -t got <<<"$out"
    [[ ${got[0]} == -silent && ${got[1]} == -o && ${got[2]} == x,txt ]] || fail "share $n of $count: options not first: $out"
    got=("${got[@]:3}")
    [[ ${#got[@]} -gt 0 ]] || fail "share $n of $count ran everything"
    # In the program's order.
    local order
    order=$(printf '%s\n' $functions | grep -Fxf <(printf '%s\n' "${got[@]}") | tr '\n' ' ')
    [[ $order == "$(printf '%s ' "${got[@]}")" ]] || fail "share $n of $count: not in the program's order: ${got[*]}"
    all+=("${got[@]}")
  done
  # Each function in exactly one share, and nothing else.
  [[ $(printf '%s\n' "${all[@]}" | sort) == "$(printf '%s\n' $functions | sort)" ]] ||
    fail "$count shares of ($functions) ran (${all[*]})"
}

names="longOne a1 step2_of_3 data_driven notTimed _under x9 init2 cleanupCache"
for count in 1 2 3 4 5 6; do
  check "$names" "$count"
done
check "only" 3
check "a1 b2" 6

# The longest goes first to a share of its own; the rest fill the other share.
export FUNCTIONS="a1 longOne step2_of_3 data_driven"
[[ $(bash "$share" "$program" 1 2) == longOne ]] || fail "the longest function does not have a share of its own"
[[ $(bash "$share" "$program" 2 2 | tr '\n' ' ') == "a1 step2_of_3 data_driven " ]] || fail "the second share"

# Rows of a function listed one by one are dealt one by one, each run as FUNCTION:TAG (tags with spaces
# and colons too), the rows it does not list counting one second; a function with rows not listed so, or
# whose rows cannot be listed, goes whole.
cat > "$tmp/rows.txt" <<'EOF'
tst_fake big:first row 30
tst_fake big:second: row 20
tst_fake big 99
tst_fake other 25
tst_fake whole:never 5
EOF
export VEY_FUNCTION_COSTS=$tmp/rows.txt
export FUNCTIONS="a1 big other whole" ROWS="big|first row;big|second: row;big|third;whole|x;whole|y"
unset LIST_FAILS
shares() { local n; for ((n = 1; n <= $1; n++)); do echo "[$n]"; bash "$share" "$program" "$n" "$1" 2>/dev/null; done | tr '\n' '/'; }
got=$(shares 3)
[[ $got == "[1]/big:first row/[2]/other/[3]/a1/big:second: row/big:third/whole:x/whole:y/" ]] ||
  fail "rows dealt one by one: $got"
export FUNCTIONS="a1 big other" ROWS=""
got=$(shares 2)
[[ $got == "[1]/big/[2]/a1/other/" ]] || fail "a function without rows goes whole: $got"
export ROWS="big|first row" TAGS_FAIL=1
got=$(shares 2)
[[ $got == "[1]/big/[2]/a1/other/" ]] || fail "rows that cannot be listed: $got"
unset TAGS_FAIL

# Every row runs in exactly one share, whatever the rows: a function whose rows QtTest cannot run one by one
# (two rows of one tag: "big:dup" runs the first only; an empty tag: "big:" runs them all), or whose listing
# is not QtTest's whole and plain one (global data tags, a listing that fails after some rows, a line of the
# program's own naming a function), goes whole; tags of spaces, or that begin or end with one, are rows.
# $2: the expected units, one a line, in the program's order.
allShares() {
  local n out all=()
  for ((n = 1; n <= $1; n++)); do
    out=$(bash "$share" "$program" "$n" "$1" 2>/dev/null) || fail "share $n of $1 failed"
    [[ $out == "share $n of $1: no functions" ]] && continue
    mapfile -t got <<<"$out"
    # In the program's order.
    [[ $(printf '%s\n' "$2" | grep -Fxf <(printf '%s\n' "${got[@]}")) == "$out" ]] ||
      fail "$3: share $n of $1 not in the program's order: $(printf '[%s]' "${got[@]}")"
    all+=("${got[@]}")
  done
  [[ $(printf '%s\n' "${all[@]}" | sort) == "$(printf '%s\n' "$2" | sort)" ]] ||
    fail "$3: $(printf '[%s]' "${all[@]}")"
}
export FUNCTIONS="a1 big other"
ROWS="big|dup;big|first row;big|dup" allShares 3 $'a1\nbig\nother' "two rows of one tag"
ROWS="big|first row;big|;big|third" allShares 3 $'a1\nbig\nother' "an empty tag"
ROWS="big|first row;big|   ;big| lead;big|trail ;big|it's;big|a:b;big|a" \
  allShares 3 $'a1\nbig:first row\nbig:   \nbig: lead\nbig:trail \nbig:it\'s\nbig:a:b\nbig:a\nother' "tags of spaces"
FUNCTIONS="a1 big bigger other" ROWS="bigger|x;big|first row;bigger|y" \
  allShares 3 $'a1\nbig:first row\nbigger\nother' "a function whose name begins another's"
ROWS="big|first row;big|second: row" GLOBAL=g1 allShares 3 $'a1\nbig\nother' "global data tags"
ROWS="big|first row;big|second: row" TAGS_STATUS=3 allShares 3 $'a1\nbig\nother' "a listing that fails"
ROWS="big|first row;big|second: row" TAGS_NOTE="note big thing" allShares 3 $'a1\nbig\nother' "a line of its own"
ROWS="big|first row;big|second: row" TAGS_NOTE="a note" allShares 3 $'a1\nbig:first row\nbig:second: row\nother' \
  "a note of its own"
unset ROWS

# A tag that ends in a space keeps its time; a function listed only row by row that goes whole counts the
# time of its rows.
cat > "$tmp/rows.txt" <<'EOF'
tst_fake big:trail  30
tst_fake big:x 1
tst_fake other 20
tst_fake odd:dup 25
tst_fake odd:one 25
EOF
got=$(FUNCTIONS="big other" ROWS="big|trail ;big|x;big|y" shares 2)
[[ $got == "[1]/big:trail /[2]/big:x/big:y/other/" ]] || fail "the time of a tag that ends in a space: $got"
got=$(FUNCTIONS="a1 odd other" ROWS="odd|dup;odd|dup;odd|one" shares 2)
[[ $got == "[1]/odd/[2]/a1/other/" ]] || fail "the time of a function that goes whole: $got"
export VEY_FUNCTION_COSTS=$costs

# With VEY_TEST_TIMES, a share writes its functions' times into that folder (QtTest's JUnit file
# NAME.NUMBER.xml) and the plain text on, before the options it was given.
export FUNCTIONS="a1 longOne"
got=$(VEY_TEST_TIMES=$tmp/times bash "$share" "$program" 2 2 -silent | tr '\n' ' ')
[[ $got == "-o $tmp/times/tst_fake.2.xml,junitxml -o -,txt -silent a1 " ]] || fail "the times of a run: $got"
[[ -d $tmp/times ]] || fail "the folder of the times not made"

# A program that lists nothing, or cannot list, fails rather than passes.
export FUNCTIONS=""
if bash "$share" "$program" 1 2 >/dev/null 2>&1; then fail "a program without functions passed"; fi
export FUNCTIONS="a1" LIST_FAILS=1
if bash "$share" "$program" 1 1 >/dev/null 2>&1; then fail "a program that cannot list its functions passed"; fi
export LIST_FAILS="" FUNCTIONS_STATUS=3
if bash "$share" "$program" 1 1 >/dev/null 2>&1; then fail "a program whose listing of its functions failed passed"; fi
echo "run_share: ok"
