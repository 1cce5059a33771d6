#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the library, its tests, host programs and fuzz targets a second time with clang under
# AddressSanitizer (leak checking on) and UndefinedBehaviorSanitizer into ./build-sanitize (or
# $OSTRIVAN_SANITIZE_BUILD), and runs the whole test suite under them: any finding fails its test.
# Tests labelled "large" (benchmark-sized data) or "typing" (keys typed through an X server, which
# lose characters in a program the sanitizers slow down) are skipped here; the plain run has them.
# LeakSanitizer suppressions: scripts/lsan.supp (Qt's and fontconfig's one-time allocations only).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)
BUILD=${OSTRIVAN_SANITIZE_BUILD:-build-sanitize}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DOSTRIVAN_SANITIZE=ON -DOSTRIVAN_FUZZ=ON -DOSTRIVAN_BENCH=OFF "$@"
cmake --build "$BUILD" -j"$(nproc)"
# The full malloc stacks (fast_unwind_on_malloc=0) are what lets a suppression tell Qt's
# allocations from ours: Qt and fontconfig are built without frame pointers.
export ASAN_OPTIONS=detect_leaks=1:fast_unwind_on_malloc=0:malloc_context_size=40:detect_stack_use_after_return=1:check_initialization_order=1:abort_on_error=0
export LSAN_OPTIONS=suppressions=$ROOT/scripts/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$BUILD"
ctest --output-on-failure -j"$(nproc)" --timeout 900 -LE "large|typing"
