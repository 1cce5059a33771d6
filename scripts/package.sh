#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian packages of the build in ./build (or $OSTRIVAN_BUILD; configured and built here
# when it is not yet) for prefix /usr, into build/package/:
#   libostrivan1      the shared library                       (install component runtime)
#   libostrivan-dev   header, .so link, pkg-config, CMake, man3, docs and examples   (dev)
#   ostrivan-tools    everything tools/ installs: programs, man1, templates, demo    (tools)
# Each is laid out as Debian's own tools do it, from debian/ (control, changelog, copyright,
# libostrivan1.symbols and .triggers, PKG.lintian-overrides): binaries stripped, manual pages and the
# changelog gzipped, the copyright file in each package, Depends from dpkg-shlibdeps (so a library
# a layer starts to link lands there by itself), the symbols file checked against the library's
# exports, ldconfig through a trigger. The version is the header's (include/ostrivan.h); the top
# entry of debian/changelog must name it. A file the build installs that falls in no package fails.
# With --check it then checks the packages: lintian -I -E --pedantic (any error or warning fails;
# an override only with its reason written above it), every source file's licence line
# (scripts/spdx.sh --check), and tests/install/check_deb.sh (fields, contents, apt resolving them,
# the extracted tree printing through the examples). Seconds: it packs the build that is there.
# Usage: scripts/package.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
SRC=$PWD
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
# Everything the install takes (any program tools/ gains); after the tests it is built already.
cmake --build "$BUILD" -j"$(nproc)"
BUILD=$(cd "$BUILD" && pwd)

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")
changelog_version=$(dpkg-parsechangelog -l debian/changelog -S Version)
if [ "$changelog_version" != "$version" ]; then
  echo "package.sh: debian/changelog's top entry is $changelog_version, the header says $version:" \
       "add an entry for $version (dch -v $version)" >&2
  exit 1
fi
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
# Every file gets the time of the changelog's top entry: the same build packs the same bytes.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l debian/changelog -S Timestamp)
export SOURCE_DATE_EPOCH

out=$BUILD/package
rm -rf "$out"
mkdir -p "$out/root"
declare -A component=([libostrivan1]=runtime [libostrivan-dev]=dev [ostrivan-tools]=tools)
packages=(libostrivan1 libostrivan-dev ostrivan-tools)

# The whole install, to catch files of no component (install() without COMPONENT outside tools/).
DESTDIR=$out/all cmake --install "$BUILD" >/dev/null
(cd "$out/all" && find . ! -type d | sort) >"$out/all.list"
: >"$out/components.list"
for pkg in "${packages[@]}"; do
  DESTDIR=$out/root/$pkg cmake --install "$BUILD" --component "${component[$pkg]}" >/dev/null
  (cd "$out/root/$pkg" && find . ! -type d) >>"$out/components.list"
done
sort -o "$out/components.list" "$out/components.list"
stray=$(comm -23 "$out/all.list" "$out/components.list")
if [ -n "$stray" ]; then
  echo "package.sh: installed, but in no package (give the install() a COMPONENT: runtime, dev or tools):" >&2
  echo "$stray" | sed 's/^\./  /' >&2
  exit 1
fi
rm -rf "$out/all"

# Debian's layout of one staged package.
lay_out() {
  local pkg=$1 root=$out/root/$1
  local doc=$root/usr/share/doc/$pkg
  # The docs of a plain install (share/doc/ostrivan) are the development package's.
  if [ -d "$root/usr/share/doc/ostrivan" ]; then
    mkdir -p "$doc"
    cp -a "$root/usr/share/doc/ostrivan/." "$doc/"
    rm -rf "$root/usr/share/doc/ostrivan"
  fi
  mkdir -p "$doc"
  install -m 0644 debian/copyright "$doc/copyright"
  gzip -9n <debian/changelog >"$doc/changelog.gz"
  if [ -f "debian/$pkg.lintian-overrides" ]; then
    install -D -m 0644 "debian/$pkg.lintian-overrides" "$root/usr/share/lintian/overrides/$pkg"
  fi
  # Manual pages gzipped; a page that only points at another (.so) becomes a link to it.
  if [ -d "$root/usr/share/man" ]; then
    find "$root/usr/share/man" -type f -name '*.[0-9]' | while read -r page; do
      if [ "$(grep -vc '^\.\\"' "$page")" -le 1 ] && grep -q '^\.so man[0-9]/' "$page"; then
        target=$(sed -n 's|^\.so man[0-9]/||p' "$page")
        rm "$page"
        ln -s "$target.gz" "$page.gz"
      else
        gzip -9n "$page"
      fi
    done
  fi
  # Binaries stripped as dh_strip does; modes as Debian wants them (libraries not executable).
  find "$root" -type f | while read -r f; do
    case $(file -b "$f") in
      *"ELF"*"shared object"*)
        if [ "${f%.so*}" != "$f" ] && [ "${f#"$root/usr/lib/"}" != "$f" ]; then
          strip --remove-section=.comment --remove-section=.note --strip-unneeded "$f"
          chmod 0644 "$f"
        else
          strip --remove-section=.comment --remove-section=.note "$f"
          chmod 0755 "$f"
        fi ;;
      *"ELF"*) strip --remove-section=.comment --remove-section=.note "$f"; chmod 0755 "$f" ;;
      *) if [ -x "$f" ]; then chmod 0755 "$f"; else chmod 0644 "$f"; fi ;;
    esac
  done
  find "$root" -type d -exec chmod 0755 {} +
}

for pkg in "${packages[@]}"; do
  lay_out "$pkg"
done

# libostrivan1: the symbols file (checked against the exports: a new or lost export fails until
# debian/libostrivan1.symbols says so), shlibs, and ldconfig through a trigger.
lib=$out/root/libostrivan1
mkdir -p "$lib/DEBIAN"
dpkg-gensymbols -plibostrivan1 -P"$lib" -v"$version" -c4 -O"$lib/DEBIAN/symbols" >"$out/gensymbols.log" 2>&1 || {
  cat "$out/gensymbols.log" >&2
  echo "package.sh: the library's exports differ from debian/libostrivan1.symbols" >&2
  exit 1
}
echo "libOstrivan $(sed -n 's/^CMAKE_PROJECT_VERSION_MAJOR:STATIC=//p' "$BUILD/CMakeCache.txt") libostrivan1 (>= $version)" \
  >"$lib/DEBIAN/shlibs"
install -m 0644 debian/libostrivan1.triggers "$lib/DEBIAN/triggers"
chmod 0644 "$lib/DEBIAN/symbols"

# Depends from what the binaries link: Qt, fontconfig, HarfBuzz, libdeflate, ... and, for the
# programs, libostrivan1 from its symbols file.
for pkg in "${packages[@]}"; do
  root=$out/root/$pkg
  mkdir -p "$root/DEBIAN"
  : >"$out/$pkg.substvars"
  mapfile -t elves < <(find "$root" -type f ! -path "$root/DEBIAN/*" -exec sh -c 'file -b "$1" | grep -q "^ELF"' _ {} \; -print)
  if [ ${#elves[@]} -gt 0 ]; then
    dpkg-shlibdeps -T"$out/$pkg.substvars" -S"$lib" -l"$lib/usr/lib/$multiarch" "${elves[@]}" 2>"$out/$pkg.shlibdeps.log" || {
      cat "$out/$pkg.shlibdeps.log" >&2
      exit 1
    }
    if grep -q 'warning' "$out/$pkg.shlibdeps.log"; then cat "$out/$pkg.shlibdeps.log" >&2; fi
  fi
  find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  (cd "$root" && find . -type f ! -path './DEBIAN/*' -printf '%P\0' | LC_ALL=C sort -z | xargs -0 -r md5sum) \
    >"$root/DEBIAN/md5sums"
  chmod 0644 "$root/DEBIAN/md5sums"
  dpkg-gencontrol -p"$pkg" -P"$root" -T"$out/$pkg.substvars" -f"$out/files" -v"$version"
  find "$root" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  dpkg-deb --root-owner-group -Zxz --build "$root" "$out/${pkg}_${version}_${arch}.deb" >/dev/null
  echo "package: $out/${pkg}_${version}_${arch}.deb"
done

if [ $check = yes ]; then
  failed=0
  # Every override says why, in a comment right above it.
  for f in debian/*.lintian-overrides; do
    [ -e "$f" ] || continue
    awk -v file="$f" '/^#/ { reason = 1; next } /^[[:space:]]*$/ { reason = 0; next }
         { if (!reason) { print file ":" NR ": an override without its reason above it"; bad = 1 } }
         END { exit bad }' "$f" || failed=1
  done
  if lintian -I -E --pedantic --fail-on error,warning "$out"/*.deb >"$out/lintian.log" 2>&1; then
    [ -s "$out/lintian.log" ] && cat "$out/lintian.log"
    echo "lintian: no error, no warning"
  else
    cat "$out/lintian.log"
    echo "package.sh: lintian found errors or warnings (above)" >&2
    failed=1
  fi
  bash scripts/spdx.sh --check || failed=1
  bash tests/install/check_deb.sh "$out" || failed=1
  exit $failed
fi
