#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs every fuzz target for SECONDS each (default 30) over its seed corpus fuzz/corpus/<target>,
# under AddressSanitizer and UndefinedBehaviorSanitizer. Needs the sanitized build
# (bash scripts/sanitize.sh, or only its build step). A crash, a hang (over 10 s for one input) or a
# leak stops the target and fails the run; the input is left in build-sanitize/fuzz/artifacts/.
# New inputs the fuzzer finds go to build-sanitize/fuzz/corpus/<target>, not into the sources.
# fuzz_sqltext holds each statement against a PostgreSQL server's own parse: a private server is
# started for it (as the tests start theirs; root is needed) and stopped afterwards.
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${OSTRIVAN_SANITIZE_BUILD:-build-sanitize}
SECONDS_EACH=${1:-30}
shift || true
TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then
  TARGETS=()
  for f in fuzz/fuzz_*.cpp; do TARGETS+=("$(basename "$f" .cpp)"); done
fi
cmake --build "$BUILD" -j"$(nproc)" --target "${TARGETS[@]}"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export LSAN_OPTIONS=suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
failed=0
for t in "${TARGETS[@]}"; do
  work=$BUILD/fuzz/corpus/$t
  artifacts=$BUILD/fuzz/artifacts/$t/
  mkdir -p "$work" "$artifacts"
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
  log=$BUILD/fuzz/$t.log
  services=$ROOT/$BUILD/fuzz/services
  if [ "$t" = fuzz_sqltext ]; then
    if ! bash tests/services/postgres-start.sh "$services" demo >"$log" 2>&1; then
      failed=1
      cat "$log"
      echo "== $t FAILED: no PostgreSQL server to hold its readings against"
      continue
    fi
    export OSTRIVAN_FUZZ_POSTGRES=$services/postgres.env
  fi
  echo "== $t: $SECONDS_EACH s"
  if "$BUILD/fuzz/$t" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$artifacts" "${dict[@]}" "$work" "fuzz/corpus/$t" >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units|^Done' "$log" | tr '\n' ' '; echo
  else
    failed=1
    tail -60 "$log"
    echo "== $t FAILED (log: $log, input in $artifacts)"
  fi
  [ "$t" = fuzz_sqltext ] && bash tests/services/postgres-stop.sh "$services" >/dev/null 2>&1
done
exit $failed
