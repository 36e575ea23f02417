#!/bin/bash
# The shipped examples on a sample board: the nightly wrapper and the door
# wrapper, written as an installation writes them but naming this build's
# programs, run against it; the sample list files read as the door reads
# them (CR LF lines), the cron line's command as it stands, and the systemd
# units verified where systemd-analyze can.
#
#   examples_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
examples=$source/packaging/examples

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

work=$(mktemp -d -t tkw_examples_test.XXXXXX)
trap 'rm -rf "$work"' EXIT
export LANG=C.UTF-8
# shellcheck source=examples_check.sh
source "$(dirname "$0")/examples_check.sh"

# The examples written as an installation writes them, naming this build's
# programs.
configure_examples() {
  cmake -DTKW_EXAMPLES_SOURCE="$examples" -DTKW_EXAMPLES_STAGE="$2" -DTKW_BINDIR="$1" \
        -P "$source/cmake/examples.cmake" || fail "cmake/examples.cmake failed"
}
configure_examples "$build" "$work/examples"
for example in tkwdoor-run tkwmaint-nightly enigma-door.hjson; do
  grep -q "$build/tkw" "$work/examples/$example" || fail "$example does not name the build's programs"
  if grep -q '@TKW_' "$work/examples/$example"; then fail "$example keeps a placeholder"; fi
done
check_wrappers "$work/examples" "$build" "$work"

# The door wrapper after a saved bulletin (code 200), with a door that
# wrote one line to its caller: the caller's line gets that line and
# nothing else, the display files are regenerated, the code is the door's,
# also when the door's log cannot be written.
mkdir -p "$work/door" "$work/log"
board=$work/board
"$build/tkwmksample" "$board" 3 >/dev/null || fail "tkwmksample failed"
cat >"$work/door/tkwdoor" <<'DOOR'
#!/bin/sh
[ "$1" = board/CONFIG.TKW ] || { echo "started with $1"; exit 99; }
echo "the door ran"
exit 200
DOOR
chmod 755 "$work/door/tkwdoor"
ln -s "$build/tkwmaint" "$work/door/tkwmaint"
configure_examples "$work/door" "$work/door-examples"
for door_log in "$work/log/tkwdoor-maint.log" "$work/no/such/dir/tkwdoor-maint.log"; do
  rm -f "$board/WELCOME1.ANS"
  code=0
  out=$(cd "$work" && TKW_DOOR_LOG=$door_log "$work/door-examples/tkwdoor-run" board 2>&1 </dev/null) || code=$?
  [[ $code == 200 ]] || fail "tkwdoor-run ended with $code: $out"
  [[ $out == "the door ran" ]] || fail "tkwdoor-run sent the caller more than the door's line: $out"
  [[ -s $board/WELCOME1.ANS ]] || fail "tkwdoor-run did not regenerate the display files ($door_log)"
done
[[ $(grep -c "Generating the bulletins" "$work/log/tkwdoor-maint.log") == 1 ]] ||
  fail "the door's log lacks tkwmaint's run, or has it twice: $(cat "$work/log/tkwdoor-maint.log")"

# The sample list files: names and words one per CR LF line.
for list in TWITUSER.TKW BADWORDS.TKW; do
  [[ -s $examples/$list ]] || fail "$list is empty"
  [[ $(tr -cd '\n' <"$examples/$list" | wc -c) == $(grep -c $'\r$' "$examples/$list") ]] || fail "$list has lines without CR LF"
done

# The cron line: the user field and the wrapper as the README names them.
grep -q '^30 3 \* \* \* bbs /usr/local/bin/tkwmaint-nightly /srv/bbs/tkw /var/log/bbs/tkwmaint.log$' \
  "$examples/tackwright.cron" || fail "the cron line is not the one the README shows"

# The systemd units, with the wrapper written for this build in the place
# of the one the sysop copies to /usr/local/bin; systemd-analyze is not on every machine, nor usable in
# every container.
verified=""
if command -v systemd-analyze >/dev/null; then
  units=$work/units
  mkdir -p "$units"
  sed "s|/usr/local/bin/tkwmaint-nightly|$work/examples/tkwmaint-nightly|" "$examples/tackwright-nightly.service" >"$units/tackwright-nightly.service"
  cp "$examples/tackwright-nightly.timer" "$units/"
  if out=$(systemd-analyze verify --man=no "$units/tackwright-nightly.service" "$units/tackwright-nightly.timer" 2>&1); then
    [[ -z $out ]] || fail "systemd-analyze verify: $out"
    verified=", the systemd units verified"
  elif grep -qi 'Failed to \(connect\|initialize\|setup\)\|not been booted with systemd\|Operation not permitted' <<<"$out"; then
    verified=", systemd-analyze not usable here: $(head -1 <<<"$out")"
  else
    fail "systemd-analyze verify: $out"
  fi
fi

echo "PASS: the wrappers ran on a sample board$verified"
