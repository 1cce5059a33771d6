#!/bin/bash
# Installs the build into a staging folder as a packager does (DESTDIR, prefix /opt/ostrivan) and
# checks the tree there (check_tree.sh).
# Usage: staged_install.sh BUILD_DIR
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
DESTDIR=$dir/stage cmake --install "${1:?usage: staged_install.sh BUILD_DIR}" --prefix /opt/ostrivan >"$dir/install.log" ||
    { cat "$dir/install.log"; exit 1; }
mkdir "$dir/work"
bash "$HERE/check_tree.sh" "$dir/stage/opt/ostrivan" "$dir/work"
