#!/usr/bin/env bash
# Builds the programs and starts the main job on the sample board in build/sample.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"
echo "Nothing to run yet."
