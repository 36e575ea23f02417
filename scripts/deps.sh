#!/usr/bin/env bash
# Installs, with apt-get, whatever the build and the tests need and this
# machine lacks, and any further Debian packages named as arguments (for a
# script that needs more than the tests). Does nothing when everything is
# there.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config dpkg-dev libgtest-dev libgmock-dev
          libbenchmark-dev libvterm-dev libfaketime strace clang libclang-rt-14-dev lintian systemd "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
