#!/usr/bin/env bash
# Builds the programs, makes a fresh sample board in build/sample (a default
# configuration, the project's header template and a few bulletins, written
# by build/tkwmksample) and runs the nightly maintenance on it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"
rm -rf build/sample
build/tkwmksample build/sample 3
cd build/sample
set +e
../tkwmaint CONFIG.TKW /F
code=$?
set -e
echo
echo "tkwmaint ended with exit code $code; the board is in build/sample:"
ls -l
