#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing (see below for upgrades).
# Usage: scripts/install-deps.sh [--tests]
set -euo pipefail

BUILD_PKGS=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-charts-dev qt6-pdf-dev qt6-tools-dev
  libqt6opengl6-dev unixodbc unixodbc-dev odbc-postgresql postgresql-15 postgresql-contrib
  libyaz-dev yaz libpcsclite-dev libzip-dev zlib1g-dev libcurl4-openssl-dev libxlsxwriter-dev libxml2-dev
  libssl-dev libpq-dev openssl xvfb xauth poppler-utils fonts-liberation python3 qt6-translations-l10n lld clang
  libhunspell-dev hunspell-pl hunspell-cs hunspell-de-de hunspell-en-us hunspell-ru)
# Peers and tools the tests start: smart-card daemon and virtual reader, FTP and Z39.50 servers;
# clang's libFuzzer runtime for the fuzz targets; the window manager and the pointer of the tests
# that run on a desktop of their own (with Xvfb above).
TEST_PKGS=(pcscd vsmartcard-vpcd vsftpd idzebra-2.0 python3-pyftpdlib iproute2 util-linux libclang-rt-14-dev
  openbox xdotool)

want=("${BUILD_PKGS[@]}")
if [[ "${1:-}" == "--tests" ]]; then want+=("${TEST_PKGS[@]}"); fi

missing=()
for p in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# The packages that read data from outside or guard the link are brought to the distribution's security
# releases, as an administrator would, when this run installs packages (the database server and its client
# programs, OpenSSL, libxml2 and libxslt, libcurl, YAZ and libzip; the restore reads archives made elsewhere),
# and whenever the installed database client is older than the release whose pg_restore the restore
# accepts. Otherwise a machine that has every package is left as it is: no package list is fetched and
# nothing is upgraded, so a start of the program never upgrades, and so restarts, the machine's database
# server under the other workstations. The test runs (--tests) only install what is missing, unless the
# database client is older than that release.
SECURITY_PKGS=(postgresql-15 postgresql-client-15 libpq5 openssl libssl3 libxml2 libxslt1.1 libcurl4 libyaz5 libzip4)
CLIENT_RELEASE=15.20

SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
upgrade=0
if ((${#missing[@]} > 0)) && [[ "${1:-}" != "--tests" ]]; then upgrade=1; fi
client=$(dpkg-query -W -f='${Version}' postgresql-client-15 2>/dev/null || true)
if [[ -n "$client" ]] && dpkg --compare-versions "$client" lt "$CLIENT_RELEASE"; then
  echo "install-deps: postgresql-client-15 $client is older than $CLIENT_RELEASE"
  upgrade=1
fi

if ((${#missing[@]} > 0 || upgrade)); then
  $SUDO apt-get -o DPkg::Lock::Timeout=300 update -qq
fi
if ((${#missing[@]} == 0)); then
  echo "install-deps: all packages present"
else
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends "${missing[@]}"
fi

if ((upgrade)); then
  installed=()
  for p in "${SECURITY_PKGS[@]}"; do
    if dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      installed+=("$p")
    fi
  done
  echo "install-deps: bringing ${installed[*]} to the security releases"
  $SUDO apt-get -o DPkg::Lock::Timeout=300 install -y -qq --only-upgrade --no-install-recommends "${installed[@]}"
fi
