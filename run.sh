#!/usr/bin/env bash
# Builds the simulator (installing what it needs) and starts it in a window.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
kyv_install_packages
kyv_build
exec build/kyv/kyv
