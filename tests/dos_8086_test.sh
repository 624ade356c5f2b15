#!/bin/sh
# dos_8086_test.sh OBJDUMP IMAGE MAP: the code of the .COM image holds only
# 8086 instructions. The map gives where the code ends, code_end (the image
# starts at 100h, and the data follows the code); each instruction of the
# linear disassembly is checked by its first byte after any prefixes an
# 8086 has.
objdump=$1 image=$2 map=$3
end=$(awk '$NF == "code_end" { print $(NF - 1) }' "$map")
[ -n "$end" ] || { echo "no code_end in $map"; exit 1; }
code=$(( 0x$end - 0x100 ))
work=$(mktemp -d)
export TMPDIR="$work"  # what the tools it runs leave there goes with it
trap 'rm -rf "$work"' EXIT
head -c "$code" "$image" >"$work/code"
"$objdump" -D -b binary -m i8086 --adjust-vma=0x100 "$work/code" >"$work/listing" || exit 1
# 0F: two-byte opcodes (186 and later); 60-6F: pusha, popa, bound, arpl,
# the FS, GS, operand- and address-size prefixes, push and imul with an
# immediate, ins, outs; C0, C1: shifts by an immediate count; C8, C9:
# enter, leave.
bad=$(awk -F'\t' 'NF >= 3 && $1 ~ /^ *[0-9a-f]+:$/ {
        n = split($2, b, " ")
        for (i = 1; i <= n; i++)
          if (b[i] !~ /^(26|2e|36|3e|f0|f2|f3)$/) break
        if ((i <= n && b[i] ~ /^(0f|6[0-9a-f]|c0|c1|c8|c9)$/) || $3 ~ /bad/) print
      }' "$work/listing")
if [ -n "$bad" ]; then
  echo "instructions that an 8086 does not have:"
  echo "$bad"
  exit 1
fi
count=$(grep -c '^ *[0-9a-f]*:' "$work/listing")
echo "$count instructions in $code bytes of code, all of them 8086"
