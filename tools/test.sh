#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the unit and
# end-to-end tests, then the unit tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, then each libFuzzer target for 30 seconds from
# its committed seeds (tools/fuzz.sh; tools/fuzz.sh SECONDS runs longer).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
jobs=$(nproc)

bash tools/build.sh build
ctest --test-dir build --output-on-failure -j "$jobs"

bash tools/build.sh build-asan -DQUIB_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan -L unit --output-on-failure -j "$jobs"

bash tools/fuzz.sh 30
