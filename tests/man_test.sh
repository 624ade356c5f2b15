#!/bin/sh
# man_test.sh GROFF PAGE: the manual page renders without a single warning.
groff=$1 page=$2
fail=0
warnings=$("$groff" -man -ww -z "$page" 2>&1) || fail=1
[ -z "$warnings" ] || { echo "groff: $warnings"; fail=1; }
if command -v mandoc >/dev/null; then
  lint=$(mandoc -Tlint "$page" 2>&1) || fail=1
  [ -z "$lint" ] || { echo "mandoc: $lint"; fail=1; }
fi
exit $fail
