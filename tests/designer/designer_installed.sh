#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The designer as installed (component tools, the package ostrivan-tools): the program in
# libexec/ostrivan/ beside ostrivan-print with a link in bin/, its desktop entry (valid, naming the
# program and the icon), its icon, its file type and its manual page.
#   bash tests/designer/designer_installed.sh BUILD_DIR
set -euo pipefail
BUILD=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
STAGE=$(mktemp -d /tmp/ostrivan-designer-install-XXXXXX)
trap 'rm -rf "$STAGE"' EXIT
fail=0
check() { if "${@:2}"; then echo "ok: $1"; else echo "FAIL: $1"; fail=1; fi; }
DESTDIR="$STAGE" cmake --install "$BUILD" --prefix /usr --component tools >/dev/null
P=$STAGE/usr
check "the program beside ostrivan-print" test -x "$P/libexec/ostrivan/ostrivan-designer"
check "bin/ostrivan-designer links to it" test "$(readlink "$P/bin/ostrivan-designer")" = ../libexec/ostrivan/ostrivan-designer
desktop=$P/share/applications/ostrivan-designer.desktop
check "the desktop entry" test -f "$desktop"
if command -v desktop-file-validate >/dev/null; then
  check "the desktop entry is valid" desktop-file-validate "$desktop"
fi
check "it runs the program on the file given" grep -qx 'Exec=ostrivan-designer %f' "$desktop"
check "its menu name is Chinese too" grep -qx 'Name\[zh_CN\]=报表设计器' "$desktop"
check "its icon" test -f "$P/share/icons/hicolor/scalable/apps/$(sed -n 's/^Icon=//p' "$desktop").svg"
check "the .rpt file type" grep -q 'glob pattern="\*.rpt"' "$P/share/mime/packages/ostrivan-designer.xml"
check "the manual page" test -f "$P/share/man/man1/ostrivan-designer.1"
exit $fail
