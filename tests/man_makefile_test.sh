#!/bin/sh
# man_makefile_test.sh PAGE HEXSUF FAULTS_LIB: the manual page's makefile
# example, taken from the page's own text, run by make: a good run makes
# its file and make goes on; a run that loses output (a write made to fail
# by the fault library) stops make, and the half-written file is deleted.
set -eu
page=$1 hexsuf=$2 faults=$3
work=$(mktemp -d)
export TMPDIR="$work"  # what the tools it runs leave there goes with it
trap 'rm -rf "$work"' EXIT
# From .DELETE_ON_ERROR to the end of the example, groff's escapes undone.
awk '/^\\&\.DELETE_ON_ERROR:/ {found = 1} found && /^\.EE/ {exit} found' "$page" |
  sed -e 's/^\\&//' -e 's/\\-/-/g' -e 's/\\e/\\/g' >"$work/Makefile"
grep -q '^	hexsuf' "$work/Makefile" || { echo "no makefile example found in $page"; exit 1; }
mkdir "$work/bin"
ln -s "$hexsuf" "$work/bin/hexsuf"
printf 'mov ax,#4C00\n' >"$work/PROG.ASM"
cd "$work"
PATH=$work/bin:$PATH make -s PROG.OUT || { echo "make failed on a good run"; exit 1; }
[ "$(od -An -c PROG.OUT | tr -s ' ')" = " m o v a x , 0 4 C 0 0 H \r \n" ] ||
  { echo "wrong output:"; od -c PROG.OUT; exit 1; }
rm PROG.OUT
rm "$work/bin/hexsuf"
# The loader splits LD_PRELOAD at spaces and colons, and $work may hold
# them: the library goes by its file name, and LD_LIBRARY_PATH says where.
mkdir "$work/lib"
ln -s "$faults" "$work/lib/faults.so"
export FAULTS_DIR="$work/lib" REAL_HEXSUF="$hexsuf"
printf '#!/bin/sh\nLD_LIBRARY_PATH=$FAULTS_DIR LD_PRELOAD=faults.so HEXSUF_FAULT_CLOSE=5 exec "$REAL_HEXSUF"\n' >"$work/bin/hexsuf"
chmod +x "$work/bin/hexsuf"
if PATH=$work/bin:$PATH make -s PROG.OUT 2>"$work/err"; then
  echo "make went on after lost output"; exit 1
fi
grep -q 'hexsuf: cannot write standard output' "$work/err" || { echo "not stopped by lost output:"; cat "$work/err"; exit 1; }
[ ! -e PROG.OUT ] || { echo "the half-written file was kept"; exit 1; }
echo "the manual's makefile example stops on lost output and only then"
