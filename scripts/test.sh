#!/usr/bin/env bash
# Sets up, builds from scratch and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
rm -rf build
scripts/build.sh build
ctest --test-dir build --output-on-failure -j"$(nproc)"
