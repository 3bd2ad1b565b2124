#!/usr/bin/env bash
# scripts/install-deps.sh with stand-ins for dpkg-query, apt-get and sudo: a machine that has every package
# and a database client of the needed release is left alone (no package list fetched, nothing upgraded);
# packages are brought to the security releases when the run installs some (not a test run) and whenever
# the database client is older than the needed release.
set -u
script=${1:?usage: install_deps_test.sh scripts/install-deps.sh}
tmp=$(mktemp -d /tmp/install-deps-test.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin"
# Every package is installed but those named in STUB_MISSING; the client's version is STUB_CLIENT.
cat > "$tmp/bin/dpkg-query" <<'STUB'
#!/bin/sh
case "$2" in
  *Status*) case " $STUB_MISSING " in *" $3 "*) ;; *) printf 'install ok installed' ;; esac ;;
  *Version*) [ "$3" = postgresql-client-15 ] && printf '%s' "$STUB_CLIENT" ;;
esac
exit 0
STUB
cat > "$tmp/bin/apt-get" <<'STUB'
#!/bin/sh
line=apt-get
for a in "$@"; do
  case "$a" in -o|DPkg::Lock::Timeout=*|-y|-qq|--no-install-recommends) ;; *) line="$line $a" ;; esac
done
echo "$line" >> "$STUB_LOG"
STUB
printf '#!/bin/sh\nexec "$@"\n' > "$tmp/bin/sudo"
chmod +x "$tmp/bin/"*

security="postgresql-15 postgresql-client-15 libpq5 openssl libssl3 libxml2 libxslt1.1 libcurl4 libyaz5 libzip4"
failures=0
check() { # name, switch, missing packages, client version, expected apt-get calls (one a line)
  local name=$1 switch=$2 missing=$3 client=$4 expected=$5
  : > "$tmp/log"
  if ! STUB_MISSING=$missing STUB_CLIENT=$client STUB_LOG=$tmp/log PATH="$tmp/bin:$PATH" \
      bash "$script" $switch > "$tmp/out" 2>&1; then
    echo "FAIL $name: the script failed"; cat "$tmp/out"; failures=$((failures + 1)); return
  fi
  if [[ "$(cat "$tmp/log")" != "$expected" ]]; then
    printf 'FAIL %s:\n%s\nexpected:\n%s\n' "$name" "$(cat "$tmp/log")" "$expected"
    failures=$((failures + 1))
  else
    echo "ok $name"
  fi
}

check "start with every package" "" "" 15.20 ""
check "start with a newer client" "" "" 15.22-0+deb12u1 ""
check "start with a package missing" "" "yaz" 15.20 "apt-get update
apt-get install yaz
apt-get install --only-upgrade $security"
check "start with the client older than needed" "" "" 15.18-0+deb12u1 "apt-get update
apt-get install --only-upgrade $security"
check "test run with every package" --tests "" 15.20 ""
check "test run with a test peer missing" --tests "openbox xdotool" 15.20 "apt-get update
apt-get install openbox xdotool"
check "test run with the client older than needed" --tests "" 15.18-0+deb12u1 "apt-get update
apt-get install --only-upgrade $security"
exit $((failures > 0))
