#!/bin/bash
# Checks an installed Ostrivan tree as an integrator uses it: the files where they belong, a host
# program of the integrator's built against it through pkg-config and through CMake's
# find_package, each printing demo order 1001 to a PDF, and the installed ostrivan-print printing
# it through both routes (the template found beside the program's real path, through bin/'s link).
# Usage: check_tree.sh PREFIX WORK_DIR   (PREFIX: the tree's installed prefix, e.g. stage/opt/ostrivan
# or an extracted package's usr/; WORK_DIR: an empty folder of the caller's)
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
P=$(realpath "${1:?usage: check_tree.sh PREFIX WORK_DIR}")
W=$(realpath "${2:?usage: check_tree.sh PREFIX WORK_DIR}")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The only entry of bin/ is the link to the program in its own folder, with report/ beside it.
[ "$(ls "$P/bin")" = ostrivan-print ] || fail "bin/ holds $(ls "$P/bin" | tr '\n' ' ')"
[ -L "$P/bin/ostrivan-print" ] || fail "bin/ostrivan-print is not a link"
program=$(realpath "$P/bin/ostrivan-print")
[ "$program" = "$P/libexec/ostrivan/ostrivan-print" ] || fail "bin/ostrivan-print leads to $program"
[ -f "$P/libexec/ostrivan/report/prjsend.rpt" ] || fail "no report/prjsend.rpt beside the program"
lib=$(find "$P" -name 'libOstrivan.so.1' | head -n 1)
[ -n "$lib" ] || fail "no libOstrivan.so.1"
libdir=$(dirname "$lib")
soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
[ "$soname" = libOstrivan.so.1 ] || fail "SONAME '$soname'"
[ "$(readlink "$libdir/libOstrivan.so")" = libOstrivan.so.1 ] || fail "libOstrivan.so does not link to libOstrivan.so.1"
for f in include/ostrivan.h share/man/man1/ostrivan-print.1 share/man/man3/printfixsend2.3 \
    share/doc/ostrivan/README.md share/ostrivan/demo/make-demo.sh; do
    [ -f "$P/$f" ] || fail "no $f"
done
[ -f "$libdir/pkgconfig/ostrivan.pc" ] || fail "no ostrivan.pc beside the library"
[ -f "$libdir/cmake/Ostrivan/OstrivanConfigVersion.cmake" ] || fail "no CMake package beside the library"

# The demo database, from the demo the tree ships, and the two routes' INI files.
bash "$P/share/ostrivan/demo/make-demo.sh" "$W/demo" >/dev/null || fail "make-demo.sh"
udl=$W/demo/drive_c/valmo/orbeck.UDL
: > "$W/builtin.ini"
printf '[\271\244\263\314\262\277]\r\n\316\254\320\336\305\311\271\244\265\245\312\271\323\303\313\256\276\247\261\250\261\355=YES\r\n' >"$W/template.ini"
export OSTRIVAN_DRIVE_C=$W/demo/drive_c QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8

# expect_order PDF: the PDF holds order 1001's dispatch list.
expect_order() {
    local text
    text=$(pdftotext -enc UTF-8 "$1" - 2>/dev/null) || { fail "$1 is no readable PDF"; return; }
    case $text in *维修派工单*张建国*) ;; *) fail "$1 does not show order 1001's dispatch list" ;; esac
}

# 1. pkg-config, as a Makefile would use it (the run path from the same place).
export PKG_CONFIG_PATH=$libdir/pkgconfig
if cc -o "$W/host_pc" "$HERE/host/demo_host.c" $(pkg-config --cflags --libs ostrivan) \
    -Wl,-rpath,"$(pkg-config --variable=libdir ostrivan)"; then
    OSTRIVAN_PRINTER=$W/pc.pdf "$W/host_pc" 1001 "$W/builtin.ini" "" >"$W/pc.out" 2>&1 || fail "pkg-config host: $(cat "$W/pc.out")"
    expect_order "$W/pc.pdf"
else
    fail "the host does not build through pkg-config"
fi

# 2. find_package(Ostrivan) with the tree on CMAKE_PREFIX_PATH.
if cmake -S "$HERE/host" -B "$W/cmake-host" -G Ninja -DCMAKE_PREFIX_PATH="$P" >"$W/cmake.log" 2>&1 &&
    cmake --build "$W/cmake-host" >>"$W/cmake.log" 2>&1; then
    # The template route's template is report/prjsend.rpt beside the host: a link to the installed one.
    ln -s "$P/libexec/ostrivan/report" "$W/cmake-host/report"
    OSTRIVAN_PRINTER=$W/cmake.pdf "$W/cmake-host/demo_host" 1001 "$W/template.ini" "$udl" >"$W/cmake.out" 2>&1 ||
        fail "find_package host: $(cat "$W/cmake.out")"
    expect_order "$W/cmake.pdf"
else
    fail "the host does not build through find_package: $(tail -n 20 "$W/cmake.log")"
fi

# 3. The installed program, through the link in bin/, from another folder.
(cd "$W" && "$P/bin/ostrivan-print" --version) | grep -q '^ostrivan-print 1\.' || fail "--version"
(cd "$W" && "$P/bin/ostrivan-print" --id 1001 --ini template.ini --udl demo/drive_c/valmo/orbeck.UDL \
    --output "$W/program-{id}.pdf" >"$W/program.out" 2>&1) || fail "ostrivan-print, template route: $(cat "$W/program.out")"
expect_order "$W/program-1001.pdf"

[ $failures = 0 ] && echo "check_tree: $P: all checks passed"
exit $failures
