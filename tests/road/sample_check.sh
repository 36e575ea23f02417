# Sourced by the install and package tests: the sample board in a directory
# against one that tkwmksample of this build makes now. The header template
# must match byte for byte, the configuration in all but its last two bytes,
# LastSaveDay: the day of the build, which may be a day before the test.
#
#   check_sample BUILD_DIR SAMPLE_DIR WORK_DIR    (calls fail on a difference)
check_sample() {
  local build=$1 sample=$2 fresh=$3/fresh-sample
  "$build/tkwmksample" "$fresh" 0 || fail "tkwmksample $fresh 0 failed"
  cmp -s "$fresh/EXHEADER.ANS" "$sample/EXHEADER.ANS" || fail "$sample/EXHEADER.ANS is not the template tkwmksample makes"
  [[ $(stat -c %s "$sample/CONFIG.TKW") == 1209 ]] || fail "$sample/CONFIG.TKW is not 1209 bytes"
  cmp -s -n 1207 "$fresh/CONFIG.TKW" "$sample/CONFIG.TKW" || fail "$sample/CONFIG.TKW is not the configuration tkwmksample makes"
  local day_then day_now
  day_then=$(od -An -tu2 -j1207 -N2 "$sample/CONFIG.TKW" | tr -d ' ')
  day_now=$(od -An -tu2 -j1207 -N2 "$fresh/CONFIG.TKW" | tr -d ' ')
  ((day_then <= day_now && day_then + 400 > day_now)) || fail "$sample/CONFIG.TKW was saved on day $day_then, today is $day_now"
}
