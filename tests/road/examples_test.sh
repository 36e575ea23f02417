#!/bin/bash
# The shipped examples on a sample board: the nightly wrapper and the door
# wrapper run against it with this build's programs, the sample list files
# read as the door reads them (CR LF lines), the cron line's command as it
# stands, and the systemd units verified where systemd-analyze can.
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

work=$(mktemp -d /tmp/tkw_examples_test.XXXXXX)
trap 'rm -rf "$work"' EXIT
export PATH="$build:$PATH" LANG=C.UTF-8
board=$work/board
"$build/tkwmksample" "$board" 3 >/dev/null || fail "tkwmksample failed"

# The nightly wrapper: the sample has bulletins and no display files yet, so
# the run regenerates them (200), which is no fault.
log=$work/log/tkwmaint.log
mkdir -p "$work/log"
out=$("$examples/tkwmaint-nightly" "$board" "$log" 2>&1) || fail "tkwmaint-nightly ended with $?: $out"
[[ -z $out ]] || fail "tkwmaint-nightly wrote outside its log: $out"
grep -q "Generating the bulletins...done!" "$log" || fail "the log lacks the run: $(cat "$log")"
[[ -s $board/WELCOME1.ANS && -s $board/WELCOME1.ASC ]] || fail "the display files were not made"
# A board without its configuration is a fault, and the log says so.
mv "$board/CONFIG.TKW" "$board/CONFIG.SAV"
code=0
"$examples/tkwmaint-nightly" "$board" "$log" || code=$?
[[ $code == 13 ]] || fail "tkwmaint-nightly without a configuration ended with $code"
grep -q "CONFIG.TKW is missing" "$log" || fail "the log does not name the missing configuration"
mv "$board/CONFIG.SAV" "$board/CONFIG.TKW"
code=0
"$examples/tkwmaint-nightly" "$work/nowhere" "$log" 2>/dev/null || code=$?
[[ $code == 1 ]] || fail "tkwmaint-nightly on a missing board ended with $code"

# The door wrapper, with a door that saved a bulletin (code 200) and wrote
# one line to its caller: the caller's line gets that line and nothing
# else, the display files are regenerated, the code is the door's, also
# when the door's log cannot be written.
mkdir -p "$work/door"
cat >"$work/door/tkwdoor" <<'DOOR'
#!/bin/sh
[ "$1" = "$PWD/CONFIG.TKW" ] || { echo "started with $1 in $PWD"; exit 99; }
echo "the door ran"
touch BULLETIN.TKW
exit 200
DOOR
chmod 755 "$work/door/tkwdoor"
for door_log in "$work/log/tkwdoor-maint.log" "$work/no/such/dir/tkwdoor-maint.log"; do
  rm -f "$board/WELCOME1.ANS"
  code=0
  out=$(PATH="$work/door:$PATH" TKW_DOOR_LOG=$door_log "$examples/tkwdoor-run" "$board" 2>&1 </dev/null) || code=$?
  [[ $code == 200 ]] || fail "tkwdoor-run ended with $code: $out"
  [[ $out == "the door ran" ]] || fail "tkwdoor-run sent the caller more than the door's line: $out"
  [[ -s $board/WELCOME1.ANS ]] || fail "tkwdoor-run did not regenerate the display files ($door_log)"
done
grep -q "Generating the bulletins" "$work/log/tkwdoor-maint.log" || fail "the door's log lacks tkwmaint's run"

# The sample list files: names and words one per CR LF line.
for list in TWITUSER.TKW BADWORDS.TKW; do
  [[ -s $examples/$list ]] || fail "$list is empty"
  [[ $(tr -cd '\n' <"$examples/$list" | wc -c) == $(grep -c $'\r$' "$examples/$list") ]] || fail "$list has lines without CR LF"
done

# The cron line: the user field and the wrapper as the README names them.
grep -q '^30 3 \* \* \* bbs /usr/local/bin/tkwmaint-nightly /srv/bbs/tkw /var/log/bbs/tkwmaint.log$' \
  "$examples/tackwright.cron" || fail "the cron line is not the one the README shows"

# The systemd units, with this build's tkwmaint in the place of the
# installed one; systemd-analyze is not on every machine, nor usable in
# every container.
verified=""
if command -v systemd-analyze >/dev/null; then
  units=$work/units
  mkdir -p "$units"
  sed "s|/usr/bin/tkwmaint|$build/tkwmaint|" "$examples/tackwright-nightly.service" >"$units/tackwright-nightly.service"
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
