#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each one
# for SECONDS (30 by default, as tools/test.sh does), all at once, through
# ctest (label "fuzz"). A longer hunt: bash tools/fuzz.sh 3600
# What a run finds is kept in build-fuzz/fuzz/TARGET.work/ (corpus/, log and
# any crash-* input); replay one with build-fuzz/fuzz/TARGET FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
case $seconds in ''|*[!0-9]*) echo "usage: tools/fuzz.sh [SECONDS]" >&2; exit 2;; esac
bash tools/deps.sh
bash tools/build.sh build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQUIB_TESTS=OFF -DQUIB_FUZZ=ON -DQUIB_FUZZ_SECONDS="$seconds"
ctest --test-dir build-fuzz -L fuzz --output-on-failure -j 5
