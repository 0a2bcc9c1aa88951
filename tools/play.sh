#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game from the build folder.
# Any argument (a level file) is passed on to quib.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh
bash tools/build.sh build
args=()
for a in "$@"; do args+=("$(realpath "$a")"); done
cd build && exec ./quib "${args[@]}"
