#!/usr/bin/env bash
# Shared set-up of run.sh and test.sh: install missing Debian packages, then
# configure and build in build/ (Release unless CMAKE_BUILD_TYPE is given) and,
# for the tests, the sanitizer tree build-asan/.
set -euo pipefail

KYV_PACKAGES=(
  g++ cmake make pkg-config
  libsdl2-dev libsdl2-image-dev
  libcairo2-dev libfontconfig-dev libfreetype-dev
  fonts-crosextra-carlito fonts-liberation2
  libgtest-dev libgmock-dev libbenchmark-dev
  xdg-utils
  clang libclang-rt-14-dev
  xvfb
)

kyv_install_packages() {
  local missing=()
  local pkg
  for pkg in "${KYV_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "Missing packages (${missing[*]}) need root: install them, or run as root or with sudo available." >&2
      return 1
    fi
    sudo=(sudo)
  fi
  # env after sudo: sudo drops the caller's environment.
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}

kyv_build() {
  local root
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  local type="${CMAKE_BUILD_TYPE:-Release}"
  if [ ! -f "$root/build/CMakeCache.txt" ] || ! grep -q "CMAKE_BUILD_TYPE:STRING=$type\$" "$root/build/CMakeCache.txt"; then
    cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE="$type"
  fi
  cmake --build "$root/build" -j "$(nproc)"
}

# The sanitizer tree: clang with AddressSanitizer and UndefinedBehaviorSanitizer, the
# tests and the libFuzzer targets, no benchmarks.
kyv_build_sanitized() {
  local root
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  if [ ! -f "$root/build-asan/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER=clang++ -DKYV_SANITIZE=ON
  fi
  cmake --build "$root/build-asan" -j "$(nproc)"
}
