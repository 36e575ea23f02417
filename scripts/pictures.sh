#!/usr/bin/env bash
# Redraws the README's pictures from the programs of this tree: the door's
# editor with a bulletin being written, the setup's main menu, and the
# sample board's ANSI display file as a caller's terminal shows its first
# screen. Each screen is read through the test harness's terminal emulator
# (build/tests/harness/tkw_screen_picture saves it as an 80 x 25 CP437 ANSI
# file) and drawn with ansilove's PC font into docs/pictures/*.png.
#   scripts/pictures.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh ansilove
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "$(nproc)" --target tkwdoor tkwsetup tkwmaint tkwmksample tkw_screen_picture

root=$PWD
work=$(mktemp -d -t tkw_pictures.XXXXXX)
trap 'rm -rf "$work"' EXIT
board=$work/board
build/tkwmksample "$board" 3
code=0
(cd "$board" && "$root/build/tkwmaint" CONFIG.TKW /F >/dev/null) || code=$?
[ "$code" -eq 200 ] || { echo "tkwmaint CONFIG.TKW /F ended with $code, not 200" >&2; exit 1; }

picture=build/tests/harness/tkw_screen_picture
"$picture" "$work/door.ans" "$board" \
  "wait:Create a new bulletin" "send:n" "wait:Press a key" "send: " \
  "wait:addressed" "send:\r" "wait:Subject" "type:Wanted: a 2400 baud modem\r" \
  "wait:expiration date" "send:\r" "gone:expiration date" \
  "type:Has anyone got a 2400 baud modem to spare? Mine gave up after eleven years of faithful service on node 2, and the callers miss it.\r\rLeave me a note here or in the sysop's mail.\r\r       Ada" \
  -- "$root/build/tkwdoor" CONFIG.TKW /L Ada Lovelace
"$picture" "$work/setup.ans" "$board" "wait:Main Menu" "wait:Save Configuration" \
  -- "$root/build/tkwsetup" CONFIG.TKW
"$picture" "$work/display.ans" --display "$board/WELCOME1.ANS"

mkdir -p docs/pictures
for name in door setup display; do
  ansilove -q -o "docs/pictures/$name.png" "$work/$name.ans"
done
ls -l docs/pictures
