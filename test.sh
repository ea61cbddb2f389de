#!/usr/bin/env bash
# Builds everything (installing what it needs) and runs every test with CTest:
# in build/, then under the sanitizers in build-asan/ (with the short fuzz runs).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
kyv_install_packages
kyv_build
kyv_build_sanitized
status=0
(cd build && ctest --output-on-failure -j "$(nproc)") || status=1
(cd build-asan && ctest --output-on-failure -j "$(nproc)") || status=1
exit $status
