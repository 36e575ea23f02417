# Sourced by the example, install and package tests: the wrappers as a
# sysop runs them, each with the programs it names. The nightly wrapper
# runs in cron's environment (no PATH but /usr/bin:/bin, nothing else set)
# with a board and a log named relative to where it starts; the door
# wrapper is given a relative board and drop file.
#
#   check_wrappers EXAMPLES_DIR BIN_DIR WORK_DIR    (calls fail on a fault)
#
# BIN_DIR holds the programs the wrappers name (tkwmksample among them).
check_wrappers() {
  local examples=$1 bin=$2 work=$3/wrappers
  mkdir -p "$work/log" "$work/node"
  "$bin/tkwmksample" "$work/board" 3 >/dev/null || fail "tkwmksample failed"
  "$bin/tkwmksample" "$work/empty" 0 >/dev/null || fail "tkwmksample failed"
  local cron=(env -i PATH=/usr/bin:/bin)
  local out code

  # A board with bulletins and no display files yet: regenerated (200),
  # which is no fault; nothing outside the log.
  code=0
  out=$(cd "$work" && "${cron[@]}" "$examples/tkwmaint-nightly" board log/tkwmaint.log 2>&1) || code=$?
  [[ $code == 0 && -z $out ]] || fail "tkwmaint-nightly board log/tkwmaint.log ended with $code: $out"
  grep -q "Generating the bulletins...done!" "$work/log/tkwmaint.log" || fail "the log lacks the run: $(cat "$work/log/tkwmaint.log")"
  [[ -s $work/board/WELCOME1.ANS && -s $work/board/WELCOME1.ASC ]] || fail "the display files were not made"

  # A board without bulletins (no data file, tkwmaint's 13) is no fault.
  code=0
  (cd "$work" && "${cron[@]}" "$examples/tkwmaint-nightly" empty/ log/tkwmaint.log) || code=$?
  [[ $code == 0 ]] || fail "tkwmaint-nightly on a board without bulletins ended with $code"

  # A missing configuration is a fault, named in the log.
  code=0
  (cd "$work" && "${cron[@]}" "$examples/tkwmaint-nightly" nowhere log/tkwmaint.log) || code=$?
  [[ $code == 13 ]] || fail "tkwmaint-nightly without a configuration ended with $code"
  grep -q "nowhere/CONFIG.TKW is missing" "$work/log/tkwmaint.log" || fail "the log does not name the missing configuration"

  # A log that cannot be written: the run still runs, its lines on
  # standard error after the reason.
  rm -f "$work/board/WELCOME1.ANS"
  code=0
  out=$(cd "$work" && "${cron[@]}" "$examples/tkwmaint-nightly" board no/such/dir/x.log 2>&1) || code=$?
  [[ $code == 0 && $out == "tkwmaint-nightly: cannot write the log no/such/dir/x.log"* && $out == *"done!"* ]] ||
    fail "tkwmaint-nightly with an unwritable log ended with $code: $out"
  [[ -s $work/board/WELCOME1.ANS ]] || fail "tkwmaint-nightly with an unwritable log did not run tkwmaint"

  # The door wrapper with the board and the drop file relative to where
  # the BBS starts it: the door finds both (and then loses its caller,
  # code 1, as there is none), nothing of the wrapper on the caller's line.
  printf '%s\r\n' BBS Sam Sysop COM1 "2400 BAUD,N,8,1" 0 JOHN SMITH Town 1 50 45 >"$work/node/DORINFO1.DEF"
  code=0
  out=$(cd "$work" && "${cron[@]}" "$examples/tkwdoor-run" board --drop-file node/DORINFO1.DEF 2>&1 </dev/null) || code=$?
  [[ $code == 1 ]] || fail "tkwdoor-run board --drop-file node/DORINFO1.DEF ended with $code: $out"
  [[ $out != *"not found"* ]] || fail "tkwdoor-run with relative names: $out"
}
