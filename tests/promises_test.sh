#!/bin/sh
# What configure's summary says holds. Nothing is built.
# - With dosbox left out, a scratch configure of the tree lists the DOSBox
#   tests among the features off, with why, and CTest lists each of them
#   as not run, with the same why, never as passed.
# - Where no optional tool is found, nothing that needs one is said to be on.
# - A switch for a tool that the build does not use is refused.
# Usage: promises_test.sh CMAKE CTEST SOURCE_DIR GENERATOR MAKE_PROGRAM CXX
set -eu
cmake=$1 ctest=$2 source=$3 generator=$4 make_program=$5 cxx=$6
work=$(mktemp -d)
export TMPDIR="$work"  # what the tools it runs leave there goes with it
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }
configure() {  # configure FOLDER ARGS...: the summary's lines in FOLDER.log
  folder=$1; shift
  "$cmake" -S "$source" -B "$folder" -G "$generator" -DCMAKE_MAKE_PROGRAM="$make_program" \
    -DCMAKE_CXX_COMPILER="$cxx" "$@" >"$folder.log" 2>&1
}
# The features that the summary of FOLDER lists as on (WHICH enabled) or off (disabled).
features() {
  sed -n "/^-- The following features have been $2:/,/^--/p" "$1.log" | sed -n 's/^ \* //p'
}

configure "$work/left" -DHEXSUF_WITH_DOSBOX=OFF || { cat "$work/left.log"; fail "the scratch configure failed"; }
why="left out: HEXSUF_WITH_DOSBOX=OFF"
features "$work/left" disabled | grep -q "^DOSBox tests, .*($why)\$" ||
  { cat "$work/left.log"; fail "the summary does not list the DOSBox tests as off: $why"; }
features "$work/left" enabled | grep -q "^DOSBox" && { cat "$work/left.log"; fail "the summary lists DOSBox as on"; }
# text_manuals, which runs, makes CTest list the tests not run at the end.
dosbox_tests='Dos.SameBytesAndErrorlevelUnderDosbox|dos_manual|readme_dosbox'
"$ctest" --test-dir "$work/left" -R "^($dosbox_tests|text_manuals)\$" >"$work/ctest" 2>&1 ||
  { cat "$work/ctest"; fail "tests that did not run failed the run"; }
[ "$(grep -cE "^[[:space:]]+[0-9]+ - ($dosbox_tests) \(Disabled\)\$" "$work/ctest")" = 3 ] ||
  { cat "$work/ctest"; fail "CTest does not list the 3 DOSBox tests among those not run"; }
grep -qF "not run: $why" "$work/ctest" || { cat "$work/ctest"; fail "CTest does not say why they did not run"; }
grep -E "($dosbox_tests) .*Passed" "$work/ctest" && { cat "$work/ctest"; fail "CTest counts a test not run as passed"; }

# Without any tool but the compiler (and without GoogleTest).
configure "$work/bare" -DCMAKE_FIND_USE_CMAKE_SYSTEM_PATH=OFF -DCMAKE_FIND_USE_SYSTEM_ENVIRONMENT_PATH=OFF ||
  { cat "$work/bare.log"; fail "the configure without tools failed"; }
on=$(features "$work/bare" enabled | cut -d, -f1 | tr '\n' ' ')
[ "$on" = "hexsuf tests " ] || { cat "$work/bare.log"; fail "without any tool, the summary says these are on: $on"; }
needs='hexsuf_tests|wine|valgrind_memcheck|manual_page|dos_8086_only'
"$ctest" --test-dir "$work/bare" -R "^($needs|text_manuals)\$" >"$work/ctest" 2>&1 ||
  { cat "$work/ctest"; fail "tests that did not run failed the run"; }
[ "$(grep -cE "^[[:space:]]+[0-9]+ - ($needs) \(Disabled\)\$" "$work/ctest")" = 5 ] ||
  { cat "$work/ctest"; fail "without any tool, CTest does not list the tests that need one as not run"; }

# A switch for a tool that this build does not use is an error that lists those it does.
if configure "$work/misspelt" -DHEXSUF_WITH_WIEN=OFF; then
  fail "a configure with HEXSUF_WITH_WIEN went on"
fi
tr -s ' \n' '  ' <"$work/misspelt.log" |
  grep -qF 'HEXSUF_WITH_WIEN names no tool that this build uses: the tools are NASM GROFF DOSBOX UNICORN MINGW WINE VALGRIND LINTIAN' ||
  { cat "$work/misspelt.log"; fail "the error does not list the tools that the switches take"; }
exit 0
