#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what is needed, builds (a compiler warning fails the build), and runs every test (CTest
# starts the private PostgreSQL and CUPS servers the tests use, and stops them afterwards).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh -DOSTRIVAN_WARNINGS_AS_ERRORS=ON
cd "${OSTRIVAN_BUILD:-build}"
ctest --output-on-failure -j"$(nproc)" --timeout 600
