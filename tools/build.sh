#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given): quib, quibed and
# quib.dat side by side at the top of it, the tests below it.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)"
