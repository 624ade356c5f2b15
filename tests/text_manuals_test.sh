#!/bin/sh
# text_manuals_test.sh check MANUAL...
#   Each text manual is plain ASCII with no tab, in lines of at most 76
#   characters, for any DOS screen and editor; every file name the DOS
#   manual gives in capitals is an 8.3 name.
# text_manuals_test.sh dos MANUAL HEXSUF.COM DOSBOX
# text_manuals_test.sh windows MANUAL HEXSUF.EXE WINE PREFIX WINESERVER
#   The manual's batch file, taken from its text, run as it stands: under
#   DOSBox, or by cmd.exe under wine. After a good run it keeps the output,
#   as converted; after lost output (the output a link to /dev/full) it
#   deletes what was written (under wine, which cannot delete that link,
#   it says so and ends with 1).
set -eu
mode=$1 manual=$2
fail() { echo "$*"; exit 1; }

if [ "$mode" = check ]; then
  shift
  for manual; do
    ! LC_ALL=C grep -n "$(printf '[^ -~]')" "$manual" || fail "$manual: a byte that is not printable ASCII"
    ! awk 'length > 76 {print FILENAME ":" FNR ": " length " characters"; bad = 1} END {exit !bad}' "$manual" ||
      fail "$manual: a line longer than 76 characters"
  done
  case $manual in *dos*) ;; *) exit 0 ;; esac
  names=$(grep -oE '\b[A-Z0-9_]+\.[A-Z]{1,3}\b' "$1" | sort -u)
  for name in $names; do
    base=${name%.*}
    [ ${#base} -le 8 ] || fail "$1: $name is not an 8.3 name"
  done
  exit 0
fi

com=$3
work=$(mktemp -d)
export TMPDIR="$work"  # what the tools it runs leave there goes with it, wine's server folder too
if [ "$mode" = windows ]; then
  trap 'WINEPREFIX="$5" "$6" -k 2>/dev/null; rm -rf "$work"' EXIT
else
  trap 'rm -rf "$work"' EXIT
fi
# The batch file: the indented lines after the paragraph that speaks of
# one, up to the next blank line.
awk '/batch file/ {seen = 1} seen && !inside && /:$/ {inside = 1; next}
     inside && started && /^$/ {exit}
     inside && /^ / {started = 1; sub(/^        /, ""); print}' "$manual" >"$work/batch"
grep -qi 'hexsuf' "$work/batch" || fail "no batch file found in $manual"
# Enough output that DOSBox, which buffers what it writes to the host,
# meets the full disk while the program runs.
i=0
while [ $i -lt 2000 ]; do printf 'mov ax,#%d\n' $i; i=$((i + 1)); done >"$work/in"
i=0
while [ $i -lt 2000 ]; do printf 'mov ax,0%dH\r\n' $i; i=$((i + 1)); done >"$work/want"

run() {  # run: the batch once, in $work/run
  if [ "$mode" = dos ]; then
    (cd "$work/run" && HOME="$work/run" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
       timeout 120 "$4" -c "mount c ." -c "c:" -c "CALL CONVERT.BAT" -c exit >/dev/null 2>&1) || true
  else
    status=0
    (cd "$work/run" && env WINEPREFIX="$5" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= \
       timeout 120 "$4" cmd /c convert.cmd >"$work/said" 2>/dev/null) || status=$?
  fi
}
if [ "$mode" = dos ]; then in=PROG.ASM out=PROG.OUT bat=CONVERT.BAT exe=HEXSUF.COM; else
  in=prog.asm out=prog.out bat=convert.cmd exe=hexsuf.exe; fi
for way in good lost; do
  rm -rf "$work/run"
  mkdir "$work/run"
  cp "$com" "$work/run/$exe"
  cp "$work/in" "$work/run/$in"
  sed 's/$/\r/' "$work/batch" >"$work/run/$bat"
  [ "$way" = lost ] && ln -s /dev/full "$work/run/$out"
  run "$@"
  if [ "$way" = good ]; then
    cmp -s "$work/want" "$work/run/$out" || fail "$mode: after a good run, $out is not the converted input"
  elif [ "$mode" = dos ]; then
    [ ! -e "$work/run/$out" ] && [ ! -L "$work/run/$out" ] || fail "$mode: after lost output, $out is kept"
  else
    # wine cannot delete a link to a device: what the batch file said,
    # and its status, show that it took lost output for what it is.
    [ "$status" = 1 ] && grep -q 'not complete' "$work/said" ||
      fail "$mode: after lost output the batch file ended with $status and said: $(cat "$work/said")"
  fi
done
echo "$manual: its batch file keeps good output and deletes lost output"
