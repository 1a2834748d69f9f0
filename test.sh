#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"

lab_install_missing
lab_build RelWithDebInfo

export QT_QPA_PLATFORM=offscreen
cd "$LAB_BUILD"
ctest --output-on-failure --parallel "$(nproc)" "$@"
