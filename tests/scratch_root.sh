#!/usr/bin/env bash
# The tests' own temporary directory, which every test has as TMPDIR.
#   scratch_root.sh setup DIR    removes what a run killed part way left in
#                                DIR and makes it afresh, empty
#   scratch_root.sh cleanup DIR  removes DIR with everything in it
# DIR is a name of this build's own in the system's temporary directory
# (cmake/tkw.cmake). One that is not a directory of ours, such as another
# user's or a link, is left alone and fails the run.
set -euo pipefail
mode=$1 dir=$2
[[ $(basename "$dir") == tkw?????? ]] || { echo "FAIL: $dir is not a scratch directory's name" >&2; exit 1; }
if [[ -L $dir || ( -e $dir && ! -O $dir ) ]]; then
  echo "FAIL: $dir is there and is not a directory of ours" >&2
  exit 1
fi
rm -rf -- "$dir"
if [[ $mode == setup ]]; then
  mkdir -m 755 -- "$dir"
fi
