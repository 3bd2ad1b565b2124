#!/usr/bin/env bash
# tests/support/run_share.sh deals every test function of a program to exactly one share, whatever the
# number of shares (more shares than functions too), the functions' names (digits, underscores, data-driven
# ones), and the times file (a function it lists that the program no longer has, one it does not list); each
# share runs its functions in the program's order, after the options it was given. A program that lists no
# functions, or cannot list them, fails.
# Usage: run_share_test.sh RUN_SHARE
set -euo pipefail
share=${1:?usage: run_share_test.sh RUN_SHARE}
tmp=$(mktemp -d /tmp/run-share-test.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A stand-in test program: -functions lists $FUNCTIONS as QtTest does; a run prints what it was asked to run.
program=$tmp/tst_fake
cat > "$program" <<'EOF'
#!/usr/bin/env bash
if [[ ${1:-} == -functions ]]; then
  [[ -n ${LIST_FAILS:-} ]] && exit 3
  echo "a note on the output"
  for f in $FUNCTIONS; do echo "$f()"; done
  exit 0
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

# A program that lists nothing, or cannot list, fails rather than passes.
export FUNCTIONS=""
if bash "$share" "$program" 1 2 >/dev/null 2>&1; then fail "a program without functions passed"; fi
export FUNCTIONS="a1" LIST_FAILS=1
if bash "$share" "$program" 1 1 >/dev/null 2>&1; then fail "a program that cannot list its functions passed"; fi
echo "run_share: ok"
