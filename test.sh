#!/usr/bin/env bash
# Installs what is missing (as root), builds, and runs every test (window tests on Qt's offscreen
# platform).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/owner.sh
bash scripts/setup.sh
cd build
as_owner ctest --output-on-failure --parallel "$(nproc)" --timeout 600
