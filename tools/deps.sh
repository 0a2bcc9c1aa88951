#!/usr/bin/env bash
# Installs, with apt-get, whatever the build and the tests need and this
# Debian machine lacks. Runs as root, or through sudo.
set -euo pipefail
# libclang-rt-dev: libFuzzer and the sanitizer runtimes for clang.
# python3-pil: Pillow, with which the end-to-end harness takes and reads
# the screenshots.
packages=(cmake make g++ clang libclang-rt-dev pkg-config liballegro4-dev googletest libgtest-dev
          libbenchmark-dev xvfb xdotool imagemagick python3 python3-pil)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
