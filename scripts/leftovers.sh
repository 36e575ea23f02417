#!/usr/bin/env bash
# What a run of the tests leaves where it has no business writing: the
# machine's temporary directories, the home directory and the checkout.
#
#   before=$(bash scripts/leftovers.sh list)
#   ... the tests ...
#   bash scripts/leftovers.sh check <<<"$before"
#
# list prints every path there; check prints the paths that are there now and
# were not in the list it reads, and fails when there is one. The tests keep
# their files in the build trees (build*/ at the top of the checkout, each
# with its test-tmp/), which are not looked at; nor is what the system makes
# by itself (the allow-list below). Anything else running on the machine
# meanwhile is counted too, so run it where CI has the machine to itself.
set -euo pipefail
checkout=$(cd "$(dirname "$0")/.." && pwd)
# The system's own: systemd's private temporary directories and the X and
# ICE sockets' directories.
allowed='^/tmp/(systemd-private-[^/]*|\.X11-unix|\.ICE-unix|\.XIM-unix|\.font-unix)(/|$)'

list() {
  local roots=(/tmp /dev/shm "$checkout")
  [[ -n ${HOME:-} && -d $HOME ]] && roots+=("$HOME")
  { find "${roots[@]}" -xdev -mindepth 1 \( -path "$checkout/.git" -o -path "$checkout/build*" \) -prune \
         -o -print 2>/dev/null || true; } | { grep -Ev "$allowed" || true; } | LC_ALL=C sort -u
}

case ${1:-} in
  list) list ;;
  check)
    new=$(LC_ALL=C comm -13 - <(list))
    if [[ -n $new ]]; then
      echo "FAIL: the tests left these behind, outside their own scratch directories:" >&2
      echo "$new" >&2
      exit 1
    fi
    echo "the tests left nothing behind outside their own scratch directories"
    ;;
  *) echo "usage: $0 list | check <LIST" >&2; exit 2 ;;
esac
