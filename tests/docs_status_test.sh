#!/bin/sh
# docs_status_test.sh README PAGE HEXSUF: the ways the README and the
# manual page give to accept status 255, taken from their own text and run
# as they stand: the set -e line, and the pipeline under bash's set -e -o
# pipefail. Each must go on after a good run, with the right output, and
# stop when output is lost (written to /dev/full).
set -eu
readme=$1 page=$2 hexsuf=$3
work=$(mktemp -d)
export TMPDIR="$work"  # what the tools it runs leave there goes with it
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

# The README's line, without its comment; the page's, and its pipeline,
# with groff's escapes undone.
unescape() { sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\e/\\/g'; }
readme_line=$(grep -E '^ +hexsuf .*\|\| \[ \$\? -eq 255 \] +# in a set -e script$' "$readme" |
              sed -e 's/^ *//' -e 's/ *#.*$//')
page_line=$(grep -E '^hexsuf .*\|\| \[ \$\? \\-eq 255 \]$' "$page" | unescape)
pipeline=$(awk '/^hexsuf .*\| tr .*\|\|$/ {print; getline; print}' "$page" | unescape)
[ -n "$readme_line" ] || fail "no set -e line found in $readme"
[ -n "$page_line" ] || fail "no set -e line found in $page"
case $pipeline in *PIPESTATUS*) ;; *) fail "no pipefail example found in $page" ;; esac

mkdir "$work/bin"
ln -s "$hexsuf" "$work/bin/hexsuf"
printf 'mov ax,#4C00\r\nint #21\n' >"$work/prog.asm"
cd "$work"
export PATH="$work/bin:$PATH"

for shape in "README's set -e line:sh:$readme_line:prog.out" "manual's set -e line:sh:$page_line:prog.out" \
             "manual's pipefail example:bash:$pipeline:prog.unix"; do
  what=${shape%%:*} rest=${shape#*:}
  shell=${rest%%:*} rest=${rest#*:}
  out=${rest##*:} command=${rest%:*}
  rm -f "$out"
  script="$command
echo went on"
  if [ "$shell" = bash ]; then said=$(bash -e -o pipefail -c "$script"); else said=$(sh -e -c "$script"); fi ||
    fail "$what: stopped after a good run"
  [ "$said" = "went on" ] || fail "$what: said $said"
  case $out in
    prog.out) want=$(printf 'mov ax,04C00H\r\nint 021H\r\n' | od -An -c) ;;
    *) want=$(printf 'mov ax,04C00H\nint 021H\n' | od -An -c) ;;
  esac
  [ "$(od -An -c "$out")" = "$want" ] || { od -c "$out"; fail "$what: wrong output"; }
  rm -f "$out"
  ln -s /dev/full "$out"
  if [ "$shell" = bash ]; then said=$(bash -e -o pipefail -c "$script" 2>/dev/null); else
    said=$(sh -e -c "$script" 2>/dev/null); fi && fail "$what: went on after lost output"
  [ -z "$said" ] || fail "$what: went on after lost output"
  rm -f "$out"
done
echo "the set -e lines and the pipefail example go on after a good run and stop on lost output"
