#!/bin/sh
# hexsuf under memcheck on a handful of inputs, buffered and unbuffered:
# not one error, and status 255 every time.
valgrind=$1
hexsuf=$2
work=$(mktemp -d)
export TMPDIR="$work"  # what the tools it runs leave there goes with it
trap 'rm -rf "$work"' EXIT
printf '' >"$work/empty"
printf '#1F;\r\n#12#34 ## # x\n#' >"$work/edges"
printf 'A\377B\000C\r\r\n#1F\032#2\r\n' >"$work/controls"
i=0
while [ $i -lt 300 ]; do printf 'label%d: mov ax,#%x\r\n\tdb #00ff,##7\n' $i $i; i=$((i + 1)); done >"$work/buffers"
{ printf '#'; i=0; while [ $i -lt 200 ]; do printf 'abcdef0123'; i=$((i + 1)); done; } >"$work/long"
fail=0
for input in empty edges controls buffers long; do
  for out in "$work/out" /dev/null; do
    status=0
    "$valgrind" -q --error-exitcode=1 --leak-check=full "$hexsuf" <"$work/$input" >"$out" 2>"$work/err" ||
      status=$?
    if [ "$status" != 255 ] || [ -s "$work/err" ]; then
      echo "$input > $out: status $status"
      cat "$work/err"
      fail=1
    fi
  done
done
exit $fail
