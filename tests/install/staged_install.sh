#!/bin/bash
# SPDX-License-Identifier: Apache-2.0
# Installs the build into a staging folder as a packager does (DESTDIR, prefix /opt/ostrivan) and
# checks the tree there (check_tree.sh: the examples built and run against it), and that no build
# folder is written into the installed binaries.
# Usage: staged_install.sh BUILD_DIR
set -uo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
DESTDIR=$dir/stage cmake --install "${1:?usage: staged_install.sh BUILD_DIR}" --prefix /opt/ostrivan >"$dir/install.log" ||
    { cat "$dir/install.log"; exit 1; }
failures=0
# The installed binaries hold no folder of this machine's build (run path, debug information,
# __FILE__): built from the same sources in another folder, they come out the same.
build=$(cd "$1" && pwd)
source=$(cd "$HERE/../.." && pwd)
for f in $(find "$dir/stage" -type f \( -name 'libOstrivan.so*' -o -name 'ostrivan-*' \) -perm -u+x); do
    for folder in "$build" "$source"; do
        if grep -q -a -F "$folder" "$f"; then
            echo "FAIL: ${f#"$dir/stage"} holds $folder: $(strings "$f" | grep -F "$folder" | head -n 3)"
            failures=$((failures + 1))
        fi
    done
done
mkdir "$dir/work"
bash "$HERE/check_tree.sh" "$dir/stage/opt/ostrivan" "$dir/work" || failures=$((failures + $?))
exit $failures
