#!/bin/sh
# text_manuals_checker_test.sh CHECKER: text_manuals_test.sh's check takes
# a manual at the limits, and refuses one that breaks each of its rules.
set -eu
checker=$1
work=$(mktemp -d)
export TMPDIR="$work"
trap 'rm -rf "$work"' EXIT
line76=$(printf '%076d' 0)
good="HEXSUF.COM and AUTOEXEC.BAT, in a line of 76:
$line76"
expect() {  # expect pass|fail NAME TEXT: the check on a DOS manual NAME holding TEXT
  printf '%s\n' "$3" >"$work/hexsuf-dos.txt"
  if sh "$checker" check "$work/hexsuf-dos.txt" >"$work/said" 2>&1; then got=pass; else got=fail; fi
  [ "$got" = "$1" ] || { echo "$2: the check gave $got, not $1:"; cat "$work/said"; exit 1; }
}
expect pass "a manual at the limits" "$good"
expect fail "a line of 77" "$good
${line76}x"
expect fail "a tab" "$good
	indented"
expect fail "a byte that is not ASCII" "$good
$(printf 'caf\351')"
expect fail "a control byte" "$good
$(printf 'bell\007')"
expect fail "a name that is not 8.3" "$good
LONGNAMES.TXT"
echo "the manuals' check refuses each fault it is for"
