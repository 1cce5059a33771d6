#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the three Debian packages into a minimal Debian 12 root (debootstrap --variant=minbase,
# from the package mirror this machine's apt uses) with apt, Recommends left out, so that a
# dependency the packages fail to declare shows: then prints demo order 1001 there through both
# routes with the installed ostrivan-print and reads the PDFs back here (pdftotext), checks that
# every program and library of the packages finds all it links (ldd), and removes
# them again (the loader's cache follows through the ldconfig trigger; nothing stays behind).
# Takes minutes: the root and Qt's packages are downloaded (about 100 s here the first time, 64 s
# of it debootstrap, 35 s once the mirror's cache has them; a slower mirror takes longer; a kept ROOT_DIR skips debootstrap next time, but then
# holds the dependencies installed before: only a new root shows a missing one), so CI
# does not run it by default: OSTRIVAN_FRESH_ROOT=1 bash .ci/run adds it as a step; alone:
#   sudo bash scripts/fresh-root.sh [ROOT_DIR]     (root; the folder is removed afterwards unless
#                                                   given)
# Builds the packages first (scripts/package.sh) unless build/package/ holds them.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${OSTRIVAN_BUILD:-build}
[ "$(id -u)" = 0 ] || { echo "fresh-root.sh: debootstrap and chroot need root" >&2; exit 2; }
start=$(date +%s)
say() { echo "== fresh-root: $* (at $(( $(date +%s) - start )) s)"; }

version=$(sed -n 's/^#define OSTRIVAN_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' include/ostrivan.h | paste -sd.)
arch=$(dpkg --print-architecture)
debs=()
for pkg in libostrivan1 libostrivan-dev ostrivan-tools; do
  debs+=("$BUILD/package/${pkg}_${version}_$arch.deb")
done
if ! ls "${debs[@]}" >/dev/null 2>&1; then
  say "building the packages"
  bash scripts/package.sh >/dev/null
fi

# The mirror of Debian's main archive that this machine's apt reads (deb822 or one-line lists).
mirror=$({ cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null || true; } |
  awk '/^URIs:/ { uri = $2 } /^Suites:/ && uri && / bookworm( |$)/ { print uri; exit }
       /^deb / && / bookworm / && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }')
mirror=${mirror:-http://deb.debian.org/debian}

if [ $# -gt 0 ]; then
  root=$(mkdir -p "$1" && cd "$1" && pwd)
  keep=yes
else
  root=$(mktemp -d /var/tmp/ostrivan-root.XXXXXX)
  # A root's top folder is open to all: apt's own user (_apt) downloads into it.
  chmod 0755 "$root"
  keep=no
fi
cleanup() {
  umount "$root/proc" 2>/dev/null || true
  [ $keep = yes ] || rm -rf "$root"
}
trap cleanup EXIT

if [ ! -x "$root/usr/bin/apt-get" ]; then
  say "debootstrap --variant=minbase bookworm from $mirror"
  debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
    { tail -n 20 "$root.debootstrap.log"; exit 1; }
  rm -f "$root.debootstrap.log"
fi
mountpoint -q "$root/proc" || mount -t proc proc "$root/proc"
# Services the packages pull in (CUPS) are not started inside the root.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 0755 "$root/usr/sbin/policy-rc.d"
mkdir -p "$root/tmp/debs"
cp "${debs[@]}" "$root/tmp/debs/"

say "apt-get install the packages (no Recommends)"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 "$@"; }
in_root apt-get update -q >/dev/null
in_root sh -c 'apt-get install -y -q --no-install-recommends /tmp/debs/*.deb' >"$root/tmp/apt.log" 2>&1 ||
  { tail -n 30 "$root/tmp/apt.log"; exit 1; }
# The demo database is built with sqlite3 (ostrivan-tools recommends it).
in_root apt-get install -y -q --no-install-recommends sqlite3 >>"$root/tmp/apt.log" 2>&1 ||
  { tail -n 30 "$root/tmp/apt.log"; exit 1; }

# Every program and library of the packages finds every library it links.
failures=0
for pkg in libostrivan1 ostrivan-tools; do
  for f in $(in_root dpkg -L "$pkg"); do
    [ -f "$root$f" ] && [ ! -L "$root$f" ] && head -c 4 "$root$f" | grep -q 'ELF' || continue
    missing=$(in_root ldd "$f" 2>&1 | grep 'not found' || true)
    [ -z "$missing" ] || { echo "FAIL: $f in the fresh root: $missing"; failures=$((failures + 1)); }
  done
done

say "printing order 1001 there"
in_root bash /usr/share/ostrivan/demo/make-demo.sh /tmp/demo >/dev/null
: >"$root/tmp/builtin.ini"
printf '[\271\244\263\314\262\277]\r\n\316\254\320\336\305\311\271\244\265\245\312\271\323\303\313\256\276\247\261\250\261\355=YES\r\n' \
  >"$root/tmp/template.ini"
for route in builtin template; do
  rm -f "$root/tmp/$route.pdf"
  if ! in_root env QT_QPA_PLATFORM=offscreen OSTRIVAN_DRIVE_C=/tmp/demo/drive_c \
      ostrivan-print --json --id 1001 --ini "/tmp/$route.ini" --udl /tmp/demo/drive_c/valmo/orbeck.UDL \
      --output "/tmp/$route.pdf" >"$root/tmp/$route.out" 2>&1; then
    echo "FAIL: ostrivan-print, $route route, in the fresh root: $(cat "$root/tmp/$route.out")"
    failures=$((failures + 1))
    continue
  fi
  text=$(pdftotext -enc UTF-8 "$root/tmp/$route.pdf" - 2>/dev/null || true)
  case $text in
    *维修派工单*张建国*) echo "$route route: $(head -n 1 "$root/tmp/$route.out")" ;;
    *) echo "FAIL: the $route route's PDF does not show order 1001"; failures=$((failures + 1)) ;;
  esac
done
in_root ostrivan-print --version
# The loader's cache knows the library (the ldconfig trigger ran), and removing the packages leaves
# nothing behind: no maintainer scripts, no configuration files, so no "rc" state.
in_root ldconfig -p | grep -q 'libOstrivan.so.1 ' || { echo "FAIL: ldconfig's cache lacks libOstrivan.so.1"; failures=$((failures + 1)); }
in_root dpkg -r ostrivan-tools libostrivan-dev libostrivan1 >>"$root/tmp/apt.log" 2>&1 ||
  { echo "FAIL: dpkg -r: $(tail -n 5 "$root/tmp/apt.log")"; failures=$((failures + 1)); }
left=$(in_root dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' 'libostrivan*' 'ostrivan*' 2>/dev/null | grep -v '^un ' || true)
[ -z "$left" ] || { echo "FAIL: after dpkg -r: $left"; failures=$((failures + 1)); }
in_root ldconfig -p | grep -q 'libOstrivan.so.1 ' && { echo "FAIL: ldconfig's cache still has libOstrivan.so.1 after removal"; failures=$((failures + 1)); }
say "done"
[ $failures = 0 ] && echo "fresh-root: the packages install into a minimal Debian 12 and print"
exit $failures
