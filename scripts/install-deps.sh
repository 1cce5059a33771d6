#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs every Debian package the library, its tests and its demo need (Debian 12); clang,
# its sanitizer and libFuzzer runtimes and llvm-symbolizer are for scripts/sanitize.sh and fuzz.sh;
# lintian for scripts/package.sh --check, debootstrap for scripts/fresh-root.sh.
set -euo pipefail
PACKAGES=(
  cmake ninja-build g++ make pkg-config dpkg-dev file lintian debootstrap
  qt6-base-dev libqt6sql6-sqlite libqt6sql6-odbc libqt6sql6-psql qt6-translations-l10n
  unixodbc-dev tdsodbc odbc-postgresql libpq-dev libsqlite3-dev
  libcups2-dev cups-daemon cups-client cups-filters
  libfontconfig-dev libharfbuzz-dev zlib1g-dev libdeflate-dev fonts-arphic-gbsn00lp fonts-arphic-uming fonts-dejavu-core
  libzint-dev zbar-tools dmtx-utils zxing-cpp-tools libxlsxwriter-dev python3-openpyxl
  locales poppler-utils ghostscript qpdf fonts-urw-base35 sqlite3 postgresql
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev llvm
  xvfb openbox xdotool imagemagick desktop-file-utils
)
SUDO=""
[ "$(id -u)" = 0 ] || SUDO=sudo
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi
