#!/bin/sh
# What configure's summary says of a left-out tool holds: with dosbox left
# out, a scratch configure of the tree says the DOSBox test is skipped and
# why, and CTest lists that test as not run, with the same why, never as
# passed; and a name it does not take is refused. Nothing is built.
# Usage: promises_test.sh CMAKE CTEST SOURCE_DIR
set -eu
cmake=$1 ctest=$2 source=$3
work=$(mktemp -d)
export TMPDIR="$work"  # what the tools it runs leave there goes with it
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

"$cmake" -S "$source" -B "$work/build" -DHEXSUF_LEAVE_OUT=dosbox >"$work/configure" 2>&1 ||
  { cat "$work/configure"; fail "the scratch configure failed"; }
line="--     DOSBox tests:       skipped (dosbox left out: HEXSUF_LEAVE_OUT)"
grep -qxF -- "$line" "$work/configure" ||
  { grep -F 'DOSBox' "$work/configure"; fail "the summary does not say: $line"; }

name=Dos.SameBytesAndErrorlevelUnderDosbox
"$ctest" --test-dir "$work/build" -V -R "^$name\$" >"$work/ctest" 2>&1 ||
  { cat "$work/ctest"; fail "a test that did not run failed the run"; }
grep -qF "$name was not run: dosbox left out: HEXSUF_LEAVE_OUT" "$work/ctest" ||
  { cat "$work/ctest"; fail "the test does not say why it did not run"; }
grep -qE "^[[:space:]]+[0-9]+ - $name \(Skipped\)\$" "$work/ctest" ||
  { cat "$work/ctest"; fail "CTest does not list $name among the tests not run"; }
grep -qF "Passed" "$work/ctest" && { cat "$work/ctest"; fail "CTest counts $name as passed"; }

# A name it does not take is an error that lists those it does.
if "$cmake" -S "$source" -B "$work/misspelt" -DHEXSUF_LEAVE_OUT=wien >"$work/configure" 2>&1; then
  fail "a configure that leaves out wien went on"
fi
tr -s ' \n' '  ' <"$work/configure" | grep -qF '"wien", which is none of the tools it takes: nasm groff dosbox unicorn mingw wine valgrind lintian' ||
  { cat "$work/configure"; fail "the error does not list the names that HEXSUF_LEAVE_OUT takes"; }
exit 0
