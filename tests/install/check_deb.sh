#!/bin/bash
# Checks the Debian package without installing it: its fields (Depends with what the library
# loads at run time, Recommends and Suggests with the optional parts), its files, apt-get
# resolving it (--simulate), and the extracted tree (dpkg-deb -x) as an integrator uses it
# (check_tree.sh: hosts built through pkg-config and find_package, and ostrivan-print, each
# printing a demo order).
# Usage: check_deb.sh PACKAGE.deb
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
deb=$(realpath "${1:?usage: check_deb.sh PACKAGE.deb}")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
field() { dpkg-deb -f "$deb" "$1"; }

[ "$(field Package)" = ostrivan ] || fail "Package: $(field Package)"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(field Architecture)"
depends=$(field Depends)
# What the library links (found by dpkg-shlibdeps) and what it loads or asks for by name (libcups2
# and libodbc2 among them: opened on first use, not linked).
for p in libqt6core6 libqt6gui6 libqt6widgets6 libqt6sql6 libcups2 libfontconfig1 \
    libharfbuzz-subset0 libodbc2 libqt6sql6-sqlite libqt6sql6-odbc libqt6sql6-psql fontconfig \
    fonts-arphic-gbsn00lp fonts-arphic-uming; do
    grep -Eq "(^|, )$p( |,|$)" <<<"$depends" || fail "Depends lacks $p: $depends"
done
for p in tdsodbc cups-daemon; do
    grep -Eq "(^|, )$p( |,|$)" <<<"$(field Recommends)" || fail "Recommends lacks $p: $(field Recommends)"
done
for p in odbc-postgresql cups-client; do
    grep -Eq "(^|, )$p( |,|$)" <<<"$(field Suggests)" || fail "Suggests lacks $p: $(field Suggests)"
done

dpkg-deb -c "$deb" >"$dir/listing"
awk '{print $6}' "$dir/listing" | sed 's|^\./|/|' >"$dir/contents"
arch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
for f in /usr/bin/ostrivan-print /usr/libexec/ostrivan/ostrivan-print /usr/libexec/ostrivan/report/prjsend.rpt \
    /usr/lib/$arch/libOstrivan.so.1 /usr/lib/$arch/libOstrivan.so /usr/include/ostrivan.h \
    /usr/lib/$arch/pkgconfig/ostrivan.pc /usr/lib/$arch/cmake/Ostrivan/OstrivanConfig.cmake \
    /usr/share/man/man1/ostrivan-print.1 /usr/share/man/man3/printfixsend2.3 /usr/share/doc/ostrivan/README.md; do
    grep -qx -- "$f" "$dir/contents" || fail "the package lacks $f"
done
grep -v '^/usr/' "$dir/contents" | grep -v '^/$' | grep -q . && fail "files outside /usr: $(grep -v '^/usr/' "$dir/contents" | grep -v '^/$')"
# The link in bin/ (check_tree.sh: nothing else there).
grep -q ' ./usr/bin/ostrivan-print -> ../libexec/ostrivan/ostrivan-print$' "$dir/listing" ||
    fail "/usr/bin/ostrivan-print is not a link to ../libexec/ostrivan/ostrivan-print"

# apt resolves it on this machine (nothing is installed).
apt-get install --simulate -o Debug::NoLocking=1 "$deb" >"$dir/apt.log" 2>&1 || fail "apt-get --simulate: $(tail -n 5 "$dir/apt.log")"
grep -q '^Inst ostrivan ' "$dir/apt.log" || fail "apt-get --simulate would not install ostrivan: $(tail -n 5 "$dir/apt.log")"

dpkg-deb -x "$deb" "$dir/root"
file "$dir/root/usr/lib/$arch/libOstrivan.so.1" 2>/dev/null | grep -q 'not stripped' && fail "the library is not stripped"
mkdir "$dir/work"
bash "$HERE/check_tree.sh" "$dir/root/usr" "$dir/work" || failures=$((failures + 1))
[ $failures = 0 ] && echo "check_deb: $(basename "$deb"): all checks passed"
exit $failures
