#!/bin/bash
# cmake --install into a fresh prefix: exactly the three programs, their
# manual pages, the README and the sample board land there, and the installed
# programs run from the prefix on a board made of the installed sample, the
# whole road included (tests/road/road_test.cpp) when it is built.
#
#   install_test.sh BUILD_DIR CMAKE SOURCE_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
cmake=$2
source=$(cd "$3" && pwd)

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# shellcheck source=sample_check.sh
source "$(dirname "$0")/sample_check.sh"
# shellcheck source=examples_check.sh
source "$(dirname "$0")/examples_check.sh"

work=$(mktemp -d -t tkw_install_test.XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

if ! out=$("$cmake" --install "$build" --prefix "$prefix" 2>&1); then
  echo "$out" >&2
  fail "cmake --install failed"
fi

# Exactly these files: a test program or a library slipping into the
# installation shows up here.
expected=$(sort <<'EOF'
bin/tkwdoor
bin/tkwmaint
bin/tkwmksample
bin/tkwsetup
share/doc/tackwright/README.md
share/doc/tackwright/changelog
share/doc/tackwright/copyright
share/doc/tackwright/docs/pictures/display.png
share/doc/tackwright/docs/pictures/door.png
share/doc/tackwright/docs/pictures/setup.png
share/doc/tackwright/examples/BADWORDS.TKW
share/doc/tackwright/examples/TWITUSER.TKW
share/doc/tackwright/examples/enigma-door.hjson
share/doc/tackwright/examples/tackwright-nightly.service
share/doc/tackwright/examples/tackwright-nightly.timer
share/doc/tackwright/examples/tackwright.cron
share/doc/tackwright/examples/tackwright.logrotate
share/doc/tackwright/examples/tkwdoor-run
share/doc/tackwright/examples/tkwmaint-nightly
share/doc/tackwright/sample/README
share/man/man1/tkwdoor.1
share/man/man1/tkwmaint.1
share/man/man1/tkwmksample.1
share/man/man1/tkwsetup.1
share/tackwright/sample/CONFIG.TKW
share/tackwright/sample/EXHEADER.ANS
EOF
)
actual=$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||' | sort)
if [[ "$expected" != "$actual" ]]; then
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  fail "the installed files differ from the expected list (< expected, > installed)"
fi

# The ENiGMA½ door entry the README shows (for the package, /usr/bin) is
# the one shipped, naming the door where this installation put it.
readme_entry=$(awk '/^    doorTkw: \{$/,/^    \}$/' "$source/README.md" | sed 's/^    //; s|/usr/bin/|'"$prefix"'/bin/|')
shipped_entry=$(awk '/^doorTkw: \{$/,/^\}$/' "$prefix/share/doc/tackwright/examples/enigma-door.hjson")
[[ -n $readme_entry && $readme_entry == "$shipped_entry" ]] ||
  fail "the README's ENiGMA door entry differs from examples/enigma-door.hjson"
# The installed wrappers name the installed programs and run as a sysop
# runs them.
check_wrappers "$prefix/share/doc/tackwright/examples" "$prefix/bin" "$work"

for prog in tkwdoor tkwmaint tkwsetup; do
  [[ -x $prefix/bin/$prog ]] || fail "bin/$prog is not executable"
  cmp -s "$build/$prog" "$prefix/bin/$prog" || fail "bin/$prog is not the program of the build"
  cmp -s "$source/man/$prog.1" "$prefix/share/man/man1/$prog.1" || fail "man1/$prog.1 differs from man/$prog.1"
done

# The manual pages format without a single warning.
if command -v groff >/dev/null; then
  for prog in tkwdoor tkwmaint tkwsetup; do
    warnings=$(groff -man -ww -z -Tutf8 "$prefix/share/man/man1/$prog.1" 2>&1)
    [[ -z $warnings ]] || fail "$prog.1: $warnings"
  done
fi

# Every picture the installed README shows is installed where it points.
doc=$prefix/share/doc/tackwright
while read -r picture; do
  [[ -s $doc/$picture ]] || fail "README.md shows $picture, which is not installed beside it"
done < <(grep -o '](docs/[^)]*)' "$doc/README.md" | sed 's/^](\(.*\))$/\1/')

sample=$prefix/share/tackwright/sample
check_sample "$build" "$sample" "$work"
size=$(stat -c %s "$sample/CONFIG.TKW")
[[ $size == 1209 ]] || fail "sample/CONFIG.TKW is $size bytes, not 1209"
# The default data file name, as a length byte and its text.
[[ $(head -c 13 "$sample/CONFIG.TKW" | od -An -tu1 -N1 | tr -d ' ') == 12 ]] || fail "sample/CONFIG.TKW: BulletinFileName length"
[[ $(head -c 13 "$sample/CONFIG.TKW" | tail -c 12) == BULLETIN.TKW ]] || fail "sample/CONFIG.TKW: BulletinFileName"
[[ -s $sample/EXHEADER.ANS ]] || fail "sample/EXHEADER.ANS is empty"
# A header template must not clear the screen: the display file does that first.
if grep -q $'\e\\[2J' "$sample/EXHEADER.ANS"; then fail "sample/EXHEADER.ANS clears the screen"; fi

# Every installed program answers --help and --version with code 0, from a
# directory that holds nothing of the build.
cd "$work"
for prog in tkwdoor tkwmaint tkwsetup; do
  help=$("$prefix/bin/$prog" --help </dev/null 2>&1) || fail "$prog --help ended with code $?"
  [[ $help == Usage:\ $prog* ]] || fail "$prog --help says: $help"
  version=$("$prefix/bin/$prog" --version </dev/null 2>&1) || fail "$prog --version ended with code $?"
  [[ $version == *1.50* ]] || fail "$prog --version says: $version"
done

# The installed tkwmaint on a board set up from the installed sample as the
# README says (copy the sample), with three bulletins from tkwmksample.
board=$work/board
mkdir "$board"
cp "$sample/CONFIG.TKW" "$sample/EXHEADER.ANS" "$board/"
"$build/tkwmksample" "$work/made" 3 || fail "tkwmksample failed"
cp "$work/made/BULLETIN.TKW" "$board/"
cd "$board"
code=0
"$prefix/bin/tkwmaint" CONFIG.TKW /F >"$work/maint.out" 2>&1 || code=$?
[[ $code == 200 ]] || { cat "$work/maint.out" >&2; fail "installed tkwmaint CONFIG.TKW /F ended with $code, not 200"; }
grep -q "Generating the bulletins...done!" "$work/maint.out" || { cat "$work/maint.out" >&2; fail "no generating line"; }
# The ANSI display file starts with the pre-text (Ctrl-E), the reset and the
# clear, then the template unchanged.
{
  printf '\005\033[0m\033[2J'
  cat "$sample/EXHEADER.ANS"
} >"$work/ans.head"
cmp -s -n "$(stat -c %s "$work/ans.head")" "$work/ans.head" "$board/WELCOME1.ANS" || fail "WELCOME1.ANS does not start with the pre-text and the installed template"
[[ -s $board/WELCOME1.ASC ]] || fail "WELCOME1.ASC was not written"

# The whole road once more, on the installed programs and sample.
road=$build/tests/road/road_program_test
ran_road=""
if [[ -x $road ]]; then
  if ! out=$(cd "$work" && TKW_ROAD_PROGRAMS=$prefix/bin TKW_ROAD_SAMPLE=$sample "$road" 2>&1); then
    echo "$out" >&2
    fail "the road on the installed programs"
  fi
  ran_road="; the whole road ran on the installation"
fi

# The way back: the uninstall target removes what this install wrote, by
# its manifest, and the directories of our own with it.
[[ -x $prefix/share/doc/tackwright/examples/tkwmaint-nightly ]] || fail "the nightly wrapper is not executable"
"$prefix/bin/tkwmksample" "$work/from-installed" 1 >/dev/null || fail "the installed tkwmksample failed"
if ! out=$("$cmake" --build "$build" --target uninstall 2>&1); then
  echo "$out" >&2
  fail "the uninstall target failed"
fi
left=$(cd "$prefix" && find . \( -type f -o -type l \) | sed 's|^\./||')
[[ -z $left ]] || fail "the uninstall target left: $left"
[[ ! -e $prefix/share/tackwright && ! -e $prefix/share/doc/tackwright ]] || fail "the uninstall target left our directories"

echo "PASS: installed under $prefix: $(echo "$actual" | wc -l) files; the programs answer; tkwmaint regenerated the sample board$ran_road"
