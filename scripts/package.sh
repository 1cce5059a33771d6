#!/usr/bin/env bash
# Builds the Debian package of the build in ./build (or $OSTRIVAN_BUILD; configured and built
# here when it is not yet) for prefix /usr: build/package/ostrivan_<version>_<arch>.deb.
# With --check it then checks the package without installing it (tests/install/check_deb.sh):
# its fields and contents, apt-get install --simulate resolving it, and the extracted tree
# printing a demo order from a host program of its own.
# Usage: scripts/package.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${OSTRIVAN_BUILD:-build}
check=no
case ${1:-} in
  --check) check=yes ;;
  "") ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac
# The package's paths are Debian's (/usr, lib/<multiarch>): only the install prefix changes, for
# the packing alone (nothing is compiled again for it); the build's own prefix is put back after.
previous=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$BUILD/CMakeCache.txt" 2>/dev/null || true)
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
if [ -n "$previous" ] && [ "$previous" != /usr ]; then
  trap 'cmake -S . -B "$BUILD" -DCMAKE_INSTALL_PREFIX="$previous" >/dev/null' EXIT
fi
cmake --build "$BUILD" -j"$(nproc)" --target Ostrivan ostrivan-print
rm -rf "$BUILD/package"
(cd "$BUILD" && cpack -G DEB -B "$PWD/package" >/dev/null)
deb=$(ls "$BUILD"/package/ostrivan_*.deb)
echo "package: $deb"
if [ $check = yes ]; then
  bash tests/install/check_deb.sh "$deb"
fi
