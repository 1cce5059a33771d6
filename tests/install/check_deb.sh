#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Checks the three Debian packages without installing them: their fields (Depends with what the
# library loads at run time, the versioned links between them, Recommends and Suggests with the
# optional parts), their files (each where its package belongs), apt-get resolving them
# (--simulate), and the tree they extract to (dpkg-deb -x) as an integrator uses it
# (check_tree.sh: the examples built and run against it, and ostrivan-print, each printing a demo
# order).
# Usage: check_deb.sh FOLDER   (the folder scripts/package.sh wrote them into)
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
folder=$(realpath "${1:?usage: check_deb.sh FOLDER}")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
version=$(sed -n 's/^#define OSTRIVAN_VERSION_\(MAJOR\|MINOR\|PATCH\) \([0-9]*\)$/\2/p' "$HERE/../../include/ostrivan.h" | paste -sd.)
declare -A deb
for pkg in libostrivan1 libostrivan-dev ostrivan-tools; do
    deb[$pkg]=$folder/${pkg}_${version}_$arch.deb
    [ -f "${deb[$pkg]}" ] || fail "no ${pkg}_${version}_$arch.deb in $folder"
done
[ $failures = 0 ] || exit $failures
field() { dpkg-deb -f "${deb[$1]}" "$2"; }
has() { grep -Eq "(^|, )$2( |,|$)" <<<"$1"; }

# Depends: what the library links (dpkg-shlibdeps) and what it loads or asks for by name (libcups2
# and libodbc2 among them: opened on first use, not linked).
depends=$(field libostrivan1 Depends)
for p in libqt6core6 libqt6gui6 libqt6widgets6 libqt6sql6 libcups2 libfontconfig1 \
    libharfbuzz-subset0 libdeflate0 libodbc2 libqt6sql6-sqlite libqt6sql6-odbc libqt6sql6-psql fontconfig \
    fonts-arphic-gbsn00lp fonts-arphic-uming; do
    has "$depends" "$p" || fail "libostrivan1 Depends lacks $p: $depends"
done
for p in tdsodbc cups-daemon qt6-translations-l10n; do
    has "$(field libostrivan1 Recommends)" "$p" || fail "libostrivan1 Recommends lacks $p"
done
for p in odbc-postgresql cups-client; do
    has "$(field libostrivan1 Suggests)" "$p" || fail "libostrivan1 Suggests lacks $p"
done
# The development files go with exactly this library; the programs with this or a later 1.x
# (from the symbols file).
[ "$(field libostrivan-dev Depends)" = "libostrivan1 (= $version)" ] ||
    fail "libostrivan-dev Depends: $(field libostrivan-dev Depends)"
grep -Eq "(^|, )libostrivan1 \(>= $version\)" <<<"$(field ostrivan-tools Depends)" ||
    fail "ostrivan-tools Depends: $(field ostrivan-tools Depends)"
dpkg-deb --ctrl-tarfile "${deb[libostrivan1]}" | tar -tf - | grep -qx './symbols' || fail "libostrivan1 has no symbols file"
dpkg-deb --ctrl-tarfile "${deb[libostrivan1]}" | tar -xOf - ./triggers 2>/dev/null | grep -qx 'activate-noawait ldconfig' ||
    fail "libostrivan1 has no ldconfig trigger"
for pkg in "${!deb[@]}"; do
    for script in preinst postinst prerm postrm; do
        dpkg-deb --ctrl-tarfile "${deb[$pkg]}" | tar -tf - | grep -qx "./$script" && fail "$pkg has a $script script"
    done
done

# Each file in its package.
contents() { dpkg-deb -c "${deb[$1]}" | awk '{print $6}' | sed 's|^\./|/|'; }
expect_in() {
    local pkg=$1
    shift
    for f in "$@"; do contents "$pkg" | grep -qx -- "$f" || fail "$pkg lacks $f"; done
}
expect_in libostrivan1 /usr/lib/$multiarch/libOstrivan.so.1 /usr/share/doc/libostrivan1/copyright \
    /usr/share/doc/libostrivan1/changelog.gz
expect_in libostrivan-dev /usr/lib/$multiarch/libOstrivan.so /usr/include/ostrivan.h \
    /usr/lib/$multiarch/pkgconfig/ostrivan.pc /usr/lib/$multiarch/cmake/Ostrivan/OstrivanConfig.cmake \
    /usr/share/man/man3/printfixsend2.3.gz /usr/share/man/man3/ostrivan_version.3.gz \
    /usr/share/doc/libostrivan-dev/README.md /usr/share/doc/libostrivan-dev/examples/python-host/ostrivan.py
expect_in ostrivan-tools /usr/bin/ostrivan-print /usr/libexec/ostrivan/ostrivan-print \
    /usr/libexec/ostrivan/report/prjsend.rpt /usr/share/man/man1/ostrivan-print.1.gz /usr/share/ostrivan/demo/make-demo.sh
[ "$(contents libostrivan1 | grep -v '/$' | grep -v '^/usr/share/doc/')" = "$(printf '%s\n' \
    /usr/lib/$multiarch/libOstrivan.so.1.0.0 /usr/lib/$multiarch/libOstrivan.so.1)" ] ||
    fail "libostrivan1 holds more than the library: $(contents libostrivan1 | grep -v '/$' | tr '\n' ' ')"
for pkg in "${!deb[@]}"; do
    contents "$pkg" | grep -v '^/usr/' | grep -v '^/$' | grep -q . && fail "$pkg: files outside /usr"
done

# apt resolves them together on this machine (nothing is installed).
apt-get install --simulate -o Debug::NoLocking=1 "${deb[@]}" >"$dir/apt.log" 2>&1 || fail "apt-get --simulate: $(tail -n 5 "$dir/apt.log")"
for pkg in "${!deb[@]}"; do
    grep -q "^Inst $pkg " "$dir/apt.log" || fail "apt-get --simulate would not install $pkg: $(tail -n 5 "$dir/apt.log")"
done

for pkg in "${!deb[@]}"; do dpkg-deb -x "${deb[$pkg]}" "$dir/root"; done
file "$dir/root/usr/lib/$multiarch/libOstrivan.so.1" 2>/dev/null | grep -q 'not stripped' && fail "the library is not stripped"
mkdir "$dir/work"
bash "$HERE/check_tree.sh" "$dir/root/usr" "$dir/work" || failures=$((failures + 1))
[ $failures = 0 ] && echo "check_deb: $(cd "$folder" && ls ./*.deb | tr '\n' ' '): all checks passed"
exit $failures
