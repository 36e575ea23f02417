#!/bin/bash
# cpack builds the Debian package from the build tree into a directory of its
# own: its name is tackwright_<version>_<arch>.deb, its control data names the
# package, version, architecture and the libraries the programs need, and it
# holds exactly the files of the installation under /usr, the programs
# stripped and working, the manual pages compressed, every file matching the
# package's md5sums.
#
#   deb_test.sh BUILD_DIR CPACK SOURCE_DIR VERSION
set -euo pipefail

build=$(cd "$1" && pwd)
cpack=$2
source=$(cd "$3" && pwd)
version=$4

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
# shellcheck source=sample_check.sh
source "$(dirname "$0")/sample_check.sh"
# shellcheck source=examples_check.sh
source "$(dirname "$0")/examples_check.sh"

# The package's dependencies come from dpkg-shlibdeps, which only dpkg-dev
# brings; without it CPack cannot make the package at all.
if ! command -v dpkg-shlibdeps >/dev/null; then
  echo "SKIP: dpkg-shlibdeps is not installed (Debian package dpkg-dev)"
  exit 77
fi

work=$(mktemp -d -t tkw_deb_test.XXXXXX)
trap 'rm -rf "$work"' EXIT

# -B keeps CPack's staging tree and the package out of the build tree.
if ! out=$(cd "$work" && "$cpack" --config "$build/CPackConfig.cmake" -B "$work/pkg" 2>&1); then
  echo "$out" >&2
  fail "cpack failed"
fi

arch=$(dpkg --print-architecture)
name=tackwright_${version}_${arch}.deb
made=$(cd "$work/pkg" && ls -- *.deb 2>/dev/null || true)
[[ $made == "$name" ]] || fail "cpack made '$made', not $name"
deb=$work/pkg/$name

info=$(dpkg-deb -f "$deb" Package Version Architecture Section)
expected_info="Package: tackwright
Version: $version
Architecture: $arch
Section: misc"
[[ $info == "$expected_info" ]] || fail "control fields: $info"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6; do
  [[ $depends == *"$lib "* || $depends == *"$lib," || $depends == *"$lib" ]] || fail "Depends lacks $lib: $depends"
done
[[ -n $(dpkg-deb -f "$deb" Maintainer) ]] || fail "no Maintainer"
description=$(dpkg-deb -f "$deb" Description)
[[ $description == "Bulletin door, nightly maintenance and setup for BBSes"* ]] || fail "Description: $description"
[[ $description != *CPack* ]] || fail "the Description is CPack's generic text: $description"
[[ $(grep -c "nightly maintenance and setup" <<<"$description") == 1 ]] || fail "the summary is repeated: $description"
dpkg-deb -I "$deb" >/dev/null || fail "dpkg-deb -I cannot read the package"

# The files, as dpkg-deb -c lists them (directories left out).
expected=$(sort <<'EOF'
./usr/bin/tkwdoor
./usr/bin/tkwmaint
./usr/bin/tkwmksample
./usr/bin/tkwsetup
./usr/share/doc/tackwright/README.md
./usr/share/doc/tackwright/changelog.gz
./usr/share/doc/tackwright/copyright
./usr/share/doc/tackwright/docs/pictures/display.png
./usr/share/doc/tackwright/docs/pictures/door.png
./usr/share/doc/tackwright/docs/pictures/setup.png
./usr/share/doc/tackwright/examples/BADWORDS.TKW
./usr/share/doc/tackwright/examples/TWITUSER.TKW
./usr/share/doc/tackwright/examples/enigma-door.hjson
./usr/share/doc/tackwright/examples/tackwright-nightly.service
./usr/share/doc/tackwright/examples/tackwright-nightly.timer
./usr/share/doc/tackwright/examples/tackwright.cron
./usr/share/doc/tackwright/examples/tackwright.logrotate
./usr/share/doc/tackwright/examples/tkwdoor-run
./usr/share/doc/tackwright/examples/tkwmaint-nightly
./usr/share/doc/tackwright/sample/README
./usr/share/man/man1/tkwdoor.1.gz
./usr/share/man/man1/tkwmaint.1.gz
./usr/share/man/man1/tkwmksample.1.gz
./usr/share/man/man1/tkwsetup.1.gz
./usr/share/tackwright/sample/CONFIG.TKW
./usr/share/tackwright/sample/EXHEADER.ANS
EOF
)
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
if [[ "$expected" != "$actual" ]]; then
  diff <(echo "$expected") <(echo "$actual") >&2 || true
  fail "the package's files differ from the expected list (< expected, > packaged)"
fi
# Programs executable by everyone, data files readable, all owned by root.
while read -r mode owner _ _ _ path _; do
  [[ $owner == root/root ]] || fail "$path is owned by $owner"
  case $path in
    */) ;;
    ./usr/bin/* | ./usr/share/doc/tackwright/examples/tkw*-*) [[ $mode == -rwxr-xr-x ]] || fail "$path has mode $mode" ;;
    *) [[ $mode == -rw-r--r-- ]] || fail "$path has mode $mode" ;;
  esac
done < <(dpkg-deb -c "$deb")

root=$work/root
dpkg-deb -x "$deb" "$root"
# A sanitized or debug build goes without the fortified functions (the
# sanitizers check the same calls themselves; fortifying needs the optimiser).
fortified=yes
if grep -qE '^(TKW_SANITIZE|TKW_FUZZ):BOOL=ON$|^CMAKE_BUILD_TYPE:STRING=Debug$' "$build/CMakeCache.txt"; then
  fortified=no
fi
for prog in tkwdoor tkwmaint tkwsetup tkwmksample; do
  if readelf -S "$root/usr/bin/$prog" | grep -q '\.debug_info'; then fail "usr/bin/$prog is not stripped"; fi
  if readelf -S "$root/usr/bin/$prog" | grep -q '\.comment'; then fail "usr/bin/$prog keeps its .comment section"; fi
  # Debian's hardening: position-independent, full RELRO with immediate
  # binding, the stack protector and fortified functions.
  # (Read whole first: grep -q ending early would fail the pipe.)
  elf=$(readelf -W -h -l -d --dyn-syms "$root/usr/bin/$prog")
  grep -q 'Type: *DYN' <<<"$elf" || fail "usr/bin/$prog is no PIE"
  grep -q GNU_RELRO <<<"$elf" || fail "usr/bin/$prog has no RELRO"
  grep -q 'FLAGS.*BIND_NOW' <<<"$elf" || fail "usr/bin/$prog does not bind now"
  grep -q '__stack_chk_fail' <<<"$elf" || fail "usr/bin/$prog has no stack protector"
  if [[ $fortified == yes ]]; then
    grep -q '__[a-z]*_chk@' <<<"$elf" || fail "usr/bin/$prog has no fortified function"
  fi
  (cd "$work" && "$root/usr/bin/$prog" --help </dev/null >/dev/null 2>&1) || fail "the packaged $prog --help ended with code $?"
  zcat "$root/usr/share/man/man1/$prog.1.gz" | cmp -s "$source/man/$prog.1" - || fail "the packaged $prog.1.gz is not man/$prog.1"
done
check_sample "$build" "$root/usr/share/tackwright/sample" "$work"
# The packaged wrappers and door entry name the programs in /usr/bin; run
# from the unpacked tree, they name them there instead.
examples=$root/usr/share/doc/tackwright/examples
for example in tkwdoor-run tkwmaint-nightly enigma-door.hjson; do
  grep -q '/usr/bin/tkw' "$examples/$example" || fail "the packaged $example does not name /usr/bin"
  if grep -q '@TKW_' "$examples/$example"; then fail "the packaged $example keeps a placeholder"; fi
done
mkdir -p "$work/unpacked-examples"
for wrapper in tkwdoor-run tkwmaint-nightly; do
  sed "s|/usr/bin/|$root/usr/bin/|" "$examples/$wrapper" >"$work/unpacked-examples/$wrapper"
  chmod 755 "$work/unpacked-examples/$wrapper"
done
check_wrappers "$work/unpacked-examples" "$root/usr/bin" "$work"
# The licence in copyright is the one of LICENSE, word for word.
[[ $(awk '/^License: Expat$/ {n = NR} {line[NR] = $0} END {for (i = n + 1; i <= NR; i++) print line[i]}' \
       "$root/usr/share/doc/tackwright/copyright" | sed 's/^ //; s/^\.$//' | tr -s ' \n' ' ') == \
   $(sed -n '/^Permission/,$p' "$source/LICENSE" | tr -s ' \n' ' ') ]] || fail "the licence in copyright is not LICENSE's"
# The nightly units as shipped, on the packaged tkwmaint (systemd-analyze is
# not on every machine, nor usable in every container).
if command -v systemd-analyze >/dev/null; then
  units=$work/units
  mkdir -p "$units"
  sed "s|/usr/local/bin/tkwmaint-nightly|$work/unpacked-examples/tkwmaint-nightly|" "$examples/tackwright-nightly.service" >"$units/tackwright-nightly.service"
  cp "$examples/tackwright-nightly.timer" "$units/"
  if verified=$(systemd-analyze verify --man=no "$units/tackwright-nightly.service" "$units/tackwright-nightly.timer" 2>&1); then
    [[ -z $verified ]] || fail "systemd-analyze verify: $verified"
  elif ! grep -qi 'Failed to \(connect\|initialize\|setup\)\|not been booted with systemd\|Operation not permitted' <<<"$verified"; then
    fail "systemd-analyze verify: $verified"
  else
    echo "systemd-analyze is not usable here: $(head -1 <<<"$verified")"
  fi
fi
zcat "$root/usr/share/doc/tackwright/changelog.gz" | cmp -s "$source/packaging/changelog" - || fail "the packaged changelog.gz is not packaging/changelog"
cmp -s "$source/packaging/copyright" "$root/usr/share/doc/tackwright/copyright" || fail "the packaged copyright is not packaging/copyright"
[[ $(dpkg-deb -f "$deb" Maintainer) == "$(sed -n 's/^ -- \(.*>\)  .*/\1/p' "$source/packaging/changelog" | head -1)" ]] ||
  fail "the Maintainer field is not the changelog's signer"

# The md5sums were taken after the pages were compressed and the programs
# stripped: dpkg checks installed files against them.
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./md5sums >"$work/md5sums"
[[ $(wc -l <"$work/md5sums") == $(echo "$expected" | wc -l) ]] || fail "md5sums lists $(wc -l <"$work/md5sums") files"
(cd "$root" && md5sum --quiet -c "$work/md5sums") || fail "the files do not match the package's md5sums"

# Debian's package checker, where it is installed, with its notes (-I)
# shown: nothing may be reported but the tags accepted here, each with why.
accepted=()
if [[ $fortified == no ]]; then
  accepted+=("hardening-no-fortify-functions: a sanitized or debug build is not fortified (see above)")
fi
checked=""
if command -v lintian >/dev/null; then
  # It ends non-zero on an error tag, and also when it could not check the
  # package at all: neither may pass for a clean package. Its temporary
  # files (some of which it leaves) go into our work directory.
  lint_code=0
  lint=$(TMPDIR=$work lintian -I --pedantic --fail-on error --tag-display-limit 0 "$deb" 2>&1) || lint_code=$?
  if [[ $lint_code -ne 0 ]]; then
    echo "$lint" >&2
    fail "lintian could not check the package, or found an error (exit code $lint_code)"
  fi
  tags=$(grep -E '^[EWIPXO]: ' <<<"$lint" || true)
  for tag in "${accepted[@]}"; do
    tags=$(grep -v -F ": ${tag%%:*} " <<<"$tags" || true)
  done
  # The spelling check reads a program's bytes as text: machine code (an
  # -O3 build may hold the bytes "WtH") and texts that lie side by side
  # ("... allows " beside " to ...", parts of one message) make words no
  # message says. A "misspelling" that no source file holds is such an
  # accident; one that a source file holds is a text we show.
  while read -r _ _ tag rest; do
    [[ $tag == spelling-error-in-binary ]] || continue
    if [[ $rest == \"* ]]; then word=${rest#\"}; word=${word%%\"*}; else word=${rest%% *}; fi
    if ! grep -rqF -- "$word" "$source"/{common,door,doorkit,maint,screen,setup,term}; then
      tags=$(grep -v -F "spelling-error-in-binary ${rest%% \[*}" <<<"$tags" || true)
    fi
  done <<<"$tags"
  if [[ -n $tags ]]; then
    echo "$tags" >&2
    fail "lintian -I reports tags that are not accepted"
  fi
  checked=", lintian -I reports nothing"
fi

echo "PASS: $name, $(echo "$actual" | wc -l) files, Depends: $depends$checked"
