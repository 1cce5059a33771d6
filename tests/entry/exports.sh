#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# The library exports its three functions and nothing else.
set -eu
got=$(nm -D --defined-only "$1" | awk '{print $NF}' | sort | tr '\n' ' ')
want="ostrivan_last_error ostrivan_version printfixsend2 "
if [ "$got" != "$want" ]; then
    echo "exported: $got"
    echo "expected: $want"
    exit 1
fi
echo "exports: $got"
