#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Checks an installed Ostrivan tree as an integrator uses it: the files where they belong, a host
# program of the integrator's built against it through pkg-config and through CMake's
# find_package (the examples/ installed with the docs: C, CMake, Python, Qt), each printing demo
# order 1001 to a PDF, and the installed ostrivan-print printing it through both routes (the
# template found beside the program's real path, through bin/'s link).
# Usage: check_tree.sh PREFIX WORK_DIR   (PREFIX: the tree's installed prefix, e.g. stage/opt/ostrivan
# or an extracted package's usr/; WORK_DIR: an empty folder of the caller's)
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
P=$(realpath "${1:?usage: check_tree.sh PREFIX WORK_DIR}")
W=$(realpath "${2:?usage: check_tree.sh PREFIX WORK_DIR}")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# bin/ holds links only, each to the program of that name in its own folder; report/ is beside
# ostrivan-print.
for entry in "$P"/bin/*; do
    [ -L "$entry" ] && [ "$(realpath "$entry")" = "$P/libexec/ostrivan/$(basename "$entry")" ] ||
        fail "bin/$(basename "$entry") is not a link to libexec/ostrivan/$(basename "$entry")"
done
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
    share/ostrivan/demo/make-demo.sh; do
    # (A Debian package gzips its manual pages.)
    [ -f "$P/$f" ] || [ -f "$P/$f.gz" ] || fail "no $f"
done
ls "$P"/share/doc/*/README.md >/dev/null 2>&1 || fail "no share/doc/…/README.md"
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

# The examples as installed with the docs, each built (or run) against the tree.
examples=$(find "$P/share/doc" -mindepth 2 -maxdepth 2 -type d -name examples | head -n 1)
[ -n "$examples" ] || fail "no examples/ in share/doc"
cp -r "$examples" "$W/examples"

# pkg-config: plain paths for the standard prefixes, so a host is handed no -I…/../../..; a tree
# for /usr that lies elsewhere (an extracted package) is read as a sysroot, as a packager does.
export PKG_CONFIG_PATH=$libdir/pkgconfig
pcprefix=$(sed -n 's/^prefix=//p' "$libdir/pkgconfig/ostrivan.pc")
case $pcprefix in
    /usr | /usr/local)
        [ "$(pkg-config --cflags --libs ostrivan)" = "-lOstrivan " ] || [ "$(pkg-config --cflags --libs ostrivan)" = "-lOstrivan" ] ||
            fail "ostrivan.pc for $pcprefix hands a host '$(pkg-config --cflags --libs ostrivan)'"
        export PKG_CONFIG_SYSROOT_DIR=${P%"$pcprefix"} ;;
    '${pcfiledir}/'*) ;;
    *) fail "ostrivan.pc: prefix=$pcprefix" ;;
esac

# 1. The C host through its Makefile and pkg-config (the run path from the same place).
if make -s -C "$W/examples/c-host" LDFLAGS="-Wl,-rpath,$(pkg-config --variable=libdir ostrivan)" >"$W/make.log" 2>&1; then
    OSTRIVAN_PRINTER=$W/pc.pdf "$W/examples/c-host/host" 1001 "$W/builtin.ini" >"$W/pc.out" 2>&1 || fail "C host: $(cat "$W/pc.out")"
    expect_order "$W/pc.pdf"
    grep -q "^OK (libOstrivan $(sed -n 's/^Version: //p' "$libdir/pkgconfig/ostrivan.pc"))$" "$W/pc.out" ||
        fail "C host: the library's version: $(cat "$W/pc.out")"
else
    fail "the C host does not build through pkg-config: $(tail -n 20 "$W/make.log")"
fi
unset PKG_CONFIG_SYSROOT_DIR

# 2. The CMake host: find_package(Ostrivan) with the tree on CMAKE_PREFIX_PATH, on the template route.
if cmake -S "$W/examples/cmake-host" -B "$W/cmake-host" -G Ninja -DCMAKE_PREFIX_PATH="$P" >"$W/cmake.log" 2>&1 &&
    cmake --build "$W/cmake-host" >>"$W/cmake.log" 2>&1; then
    # The template route's template is report/prjsend.rpt beside the host: a link to the installed one.
    ln -s "$P/libexec/ostrivan/report" "$W/cmake-host/report"
    OSTRIVAN_PRINTER=$W/cmake.pdf "$W/cmake-host/cmake_host" 1001 "$W/template.ini" "$udl" >"$W/cmake.out" 2>&1 ||
        fail "CMake host: $(cat "$W/cmake.out")"
    expect_order "$W/cmake.pdf"
else
    fail "the CMake host does not build through find_package: $(tail -n 20 "$W/cmake.log")"
fi

# 3. The Python host: the library loaded through ctypes, the strings built by the module.
OSTRIVAN_PRINTER=$W/py.pdf python3 "$W/examples/python-host/print_order.py" --library "$lib" "$W/builtin.ini" 1001 \
    >"$W/py.out" 2>&1 || fail "Python host: $(cat "$W/py.out")"
[ "$(cat "$W/py.out")" = "1001: OK" ] || fail "Python host: $(cat "$W/py.out")"
expect_order "$W/py.pdf"
# A failed call raises the library's message (GBK, decoded by the module).
OSTRIVAN_PRINTER=$W/missing/py.pdf python3 "$W/examples/python-host/print_order.py" --library "$lib" "$W/builtin.ini" 1001 \
    >"$W/py.out" 2>"$W/py.err"
[ $? = 1 ] && grep -q "^1001: 无法写入 PDF 文件 $W/missing/py.pdf" "$W/py.err" ||
    fail "Python host, a PDF that cannot be written: $(cat "$W/py.err" "$W/py.out")"

# 4. The Qt Widgets host: its window up, the order printed in its QApplication.
if cmake -S "$W/examples/qt-host" -B "$W/qt-host" -G Ninja -DCMAKE_PREFIX_PATH="$P" >"$W/qt.log" 2>&1 &&
    cmake --build "$W/qt-host" >>"$W/qt.log" 2>&1; then
    OSTRIVAN_PRINTER=$W/qt.pdf timeout 120 "$W/qt-host/qt_host" --ini "$W/builtin.ini" --print 1001 >"$W/qt.out" 2>&1 ||
        fail "Qt host: $(cat "$W/qt.out")"
    expect_order "$W/qt.pdf"
else
    fail "the Qt host does not build through find_package: $(tail -n 20 "$W/qt.log")"
fi

# 5. The installed program, through the link in bin/, from another folder.
(cd "$W" && "$P/bin/ostrivan-print" --version) | grep -q '^ostrivan-print 1\.' || fail "--version"
(cd "$W" && "$P/bin/ostrivan-print" --id 1001 --ini template.ini --udl demo/drive_c/valmo/orbeck.UDL \
    --output "$W/program-{id}.pdf" >"$W/program.out" 2>&1) || fail "ostrivan-print, template route: $(cat "$W/program.out")"
expect_order "$W/program-1001.pdf"

[ $failures = 0 ] && echo "check_tree: $P: all checks passed"
exit $failures
