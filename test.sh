#!/usr/bin/env bash
# Builds everything (installing what it needs) and runs every test with CTest.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
kyv_install_packages
kyv_build
cd build
ctest --output-on-failure -j "$(nproc)"
