#!/bin/sh
# freedos_package_test.sh HEXSUF.ZIP DOSBOX: the FreeDOS package has its
# layout, 8.3 names, an LSM entry and DOS text, and the program in it runs
# under DOSBOX. With DOSBOX "" it ends with 77, which CTest reports as a
# test that did not run.
set -eu
zip=$1 dosbox=${2:-}
work=$(mktemp -d)
export TMPDIR="$work"  # what the tools it runs leave there goes with it
trap 'rm -rf "$work"' EXIT
names=$(unzip -Z1 "$zip")
for path in APPINFO/HEXSUF.LSM BIN/HEXSUF.COM DOC/HEXSUF/HEXSUF.TXT DOC/HEXSUF/LICENSE.TXT \
            SOURCE/HEXSUF/HEXSUF.ASM SOURCE/HEXSUF/SOURCES.ZIP; do
  echo "$names" | grep -qx "$path" || { echo "missing $path"; echo "$names"; exit 1; }
done
long=$(echo "$names" | tr '/' '\n' | grep -v '^$' | grep -Ev '^[A-Z0-9_]{1,8}(\.[A-Z0-9_]{1,3})?$' || true)
[ -z "$long" ] || { echo "names that are not 8.3: $long"; exit 1; }
unzip -q "$zip" -d "$work/c"
lsm=$work/c/APPINFO/HEXSUF.LSM
for field in Title Version Entered-date Description Keywords Author Maintained-by Primary-site Platforms Copying-policy; do
  grep -q "^$field: *[^ ]" "$lsm" || { echo "the LSM entry has no $field"; cat "$lsm"; exit 1; }
done
[ "$(head -1 "$lsm")" = "$(printf 'Begin3\r')" ] && [ "$(tail -1 "$lsm")" = "$(printf 'End\r')" ] ||
  { echo "the LSM entry is not Begin3 ... End in DOS text"; exit 1; }
for text in "$lsm" "$work/c/DOC/HEXSUF/HEXSUF.TXT" "$work/c/DOC/HEXSUF/LICENSE.TXT" "$work/c/SOURCE/HEXSUF/HEXSUF.ASM"; do
  ! grep -q "$(printf '[^\r]$')" "$text" || { echo "$text has a line without CR LF"; exit 1; }
done
unzip -l "$work/c/SOURCE/HEXSUF/SOURCES.ZIP" | grep -q 'src/filter.cpp' || { echo "no sources"; exit 1; }
if [ -z "$dosbox" ]; then
  echo "dosbox was not found or was left out: the package was checked but BIN/HEXSUF.COM was not run"
  exit 77
fi
printf '#1F;\n' >"$work/c/IN.TXT"
printf '@ECHO OFF\r\nBIN\\HEXSUF.COM < IN.TXT > OUT.TXT\r\nIF ERRORLEVEL 255 ECHO 255 > RC.TXT\r\n' >"$work/c/RUN.BAT"
printf '[sdl]\noutput=surface\n[mixer]\nnosound=true\n' >"$work/dosbox.conf"
mkdir "$work/home"
(cd "$work/c" && HOME=$work/home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 \
  "$dosbox" -conf "$work/dosbox.conf" -c "mount c ." -c c: -c "CALL RUN.BAT" -c exit >/dev/null 2>&1) || true
printf '01FH;\r\n' | cmp -s - "$work/c/OUT.TXT" || { echo "wrong output:"; od -c "$work/c/OUT.TXT"; exit 1; }
printf '255\r\n' | cmp -s - "$work/c/RC.TXT" || { echo "no errorlevel 255"; exit 1; }
echo "$(basename "$zip") is good"
