#!/usr/bin/env bash
# Every source file of the project carries its licence as one line near its top:
#   SPDX-License-Identifier: Apache-2.0
# in the file's own comment form (// in C++, /* */ in C, headers and the linker map, # in shell,
# Python, CMake and Makefiles, -- in SQL, .\" in manual pages, <!-- --> in XML), after a #! or
# <?xml ...?> first line. Source files: the tracked files of those kinds (data the programs read,
# such as templates, JSON, fuzz corpora, images and the docs, are not; LICENSE covers all).
#   bash scripts/spdx.sh            adds the line where it is missing
#   bash scripts/spdx.sh --check    lists the files without it, and fails if there are any
set -euo pipefail
cd "$(dirname "$0")/.."
LINE="SPDX-License-Identifier: Apache-2.0"
mode=add
case ${1:-} in
  --check) mode=check ;;
  "") ;;
  *) echo "usage: $0 [--check]" >&2; exit 2 ;;
esac

# The comment that holds the line in FILE, or nothing when the file is no source file.
comment_for() {
  case $1 in
    fuzz/corpus/* | build*/*) ;;
    *.cpp) echo "// $LINE" ;;
    *.c | *.h | *.map) echo "/* $LINE */" ;;
    *.sh | *.py | *.cmake | */CMakeLists.txt | CMakeLists.txt | *.in | */Makefile | .ci/run | *.supp | *.dict)
      echo "# $LINE" ;;
    *.sql) echo "-- $LINE" ;;
    *.[1-8]) echo ".\\\" $LINE" ;;
    *.ui | *.qrc | *.conf) echo "<!-- $LINE -->" ;;
  esac
}

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files)
else
  mapfile -t files < <(find . -type f ! -path './.git/*' -printf '%P\n')
fi
missing=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  comment=$(comment_for "$f")
  [ -n "$comment" ] || continue
  head -n 3 "$f" | grep -qF "$LINE" && continue
  if [ $mode = check ]; then
    missing+=("$f")
    continue
  fi
  first=$(head -n 1 "$f")
  tmp=$(mktemp)
  case $first in
    '#!'* | '<?xml'*) { printf '%s\n%s\n' "$first" "$comment"; tail -n +2 "$f"; } >"$tmp" ;;
    *) { printf '%s\n' "$comment"; cat "$f"; } >"$tmp" ;;
  esac
  cat "$tmp" >"$f"  # in place: the file keeps its mode
  rm -f "$tmp"
  echo "spdx: $f"
done
if [ $mode = check ]; then
  if [ ${#missing[@]} -gt 0 ]; then
    echo "spdx: these source files lack the line \"$LINE\" (bash scripts/spdx.sh adds it):" >&2
    printf '  %s\n' "${missing[@]}" >&2
    exit 1
  fi
  echo "spdx: every source file carries \"$LINE\""
fi
