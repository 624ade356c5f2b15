#!/bin/sh
# readme_dosbox_test.sh README HEXSUF_COM HEXSUF SAMPLE: the README's
# DOSBox lines, taken from its own text and run as they stand in a scratch
# tree that holds build/HEXSUF.COM and examples/sample.asm: SAMPLE.OUT
# must hold the bytes that hexsuf gives for the sample.
set -eu
readme=$1 com=$2 hexsuf=$3 sample=$4
work=$(mktemp -d)
export TMPDIR="$work"  # what the tools it runs leave there goes with it
trap 'rm -rf "$work"' EXIT
block=$(awk '/^```/ {if (inside && block ~ /dosbox -c/) {printf "%s", block; exit}
                     inside = !inside; block = ""; next}
             inside {block = block $0 "\n"}' "$readme")
case $block in
  *HEXSUF.COM*SAMPLE.OUT*) ;;
  *) echo "no DOSBox lines found in $readme"; exit 1 ;;
esac
mkdir "$work/build" "$work/examples"
cp "$com" "$work/build/HEXSUF.COM"
cp "$sample" "$work/examples/sample.asm"
(cd "$work" && timeout 120 sh -eu -c "$block") >"$work/said" 2>&1 ||
  { cat "$work/said"; echo "the README's DOSBox lines failed"; exit 1; }
out=$work/build/dos-run/SAMPLE.OUT
[ -f "$out" ] || { cat "$work/said"; ls "$work/build/dos-run"; echo "no SAMPLE.OUT"; exit 1; }
"$hexsuf" <"$sample" >"$work/want" || [ $? -eq 255 ]
cmp "$work/want" "$out" || { od -c "$out" | head; echo "SAMPLE.OUT is not what hexsuf gives"; exit 1; }
# With the input's name misspelt (here: the input gone), the DOSBox line
# ends, and leaves no output behind.
rm "$work/build/dos-run/sample.asm" "$out"
dosbox_line=$(printf '%s\n' "$block" | grep 'dosbox -c')
(cd "$work" && timeout 120 sh -eu -c "$dosbox_line") >"$work/said" 2>&1 ||
  { cat "$work/said"; echo "the README's DOSBox line did not end without its input"; exit 1; }
[ ! -e "$out" ] || { echo "the README's DOSBox line left a SAMPLE.OUT without its input"; exit 1; }
echo "the README's DOSBox lines convert the sample"
