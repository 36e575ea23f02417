#!/usr/bin/env bash
# Builds everything, makes a fresh sample board in build/sample (the default
# configuration, the project's header template and three bulletins, written
# by build/tkwmksample), builds its display files with tkwmaint CONFIG.TKW /F
# and starts the door on it in local mode, as the sysop. Arguments are
# passed on as the tester's name:
#   scripts/run.sh              # the sysop
#   scripts/run.sh John Smith   # a tester named John Smith
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)"
rm -rf build/sample
build/tkwmksample build/sample 3
cd build/sample
# The display files, as the nightly run makes them; its lines go to a log
# beside them, so the door starts on a clean screen.
code=0
../tkwmaint CONFIG.TKW /F >tkwmaint.log 2>&1 || code=$?
if [ "$code" -ne 200 ]; then
  cat tkwmaint.log >&2
  echo "tkwmaint CONFIG.TKW /F ended with exit code $code, not 200" >&2
  exit 1
fi
set +e
../tkwdoor CONFIG.TKW /L "$@"
code=$?
set -e
echo "tkwdoor ended with exit code $code; the board is in build/sample."
exit 0
