#!/usr/bin/env bash
# Every C++ source file of the tree is compiled by some target of this build:
# a file added to a folder but to no list in its CMakeLists.txt would
# otherwise be left out without a word (a test that never runs, a fuzzer that
# is never built).
# Usage: sources_listed.sh SOURCE_DIR BUILD_DIR [PATTERN...]
# where each PATTERN (a shell pattern on the path in the tree) names files
# that this kind of build leaves out on purpose, such as the benchmarks.
set -euo pipefail
src=$1 bin=$2
shift 2
if ! git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "SKIP: $src is no git checkout, so there is no list of its files to compare"
  exit 77
fi
commands=$bin/compile_commands.json
[ -f "$commands" ] || { echo "FAIL: no $commands (CMAKE_EXPORT_COMPILE_COMMANDS is off)"; exit 1; }
unlisted=0
while IFS= read -r file; do
  [ -f "$src/$file" ] || continue  # deleted but not yet committed
  skip=0
  for pattern in "$@"; do
    [[ $file == $pattern ]] && skip=1
  done
  [ $skip -eq 0 ] || continue
  if ! grep -qF "\"file\": \"$src/$file\"" "$commands"; then
    echo "FAIL: $file is compiled by no target; list it in its folder's CMakeLists.txt"
    unlisted=1
  fi
done < <(git -C "$src" ls-files --cached --others --exclude-standard -- '*.cpp')
[ $unlisted -eq 0 ] && echo "every source file is in a target"
exit $unlisted
