#!/bin/sh
# windows_package_test.sh WINDOWS_BUILD WINE PREFIX WINESERVER: cpack -G ZIP in the
# Windows build gives hexsuf-<version>-win64.zip with the program, the
# licence and the manual as text with CR LF line ends, and the program in
# it runs under wine.
set -eu
build=$1 wine=$2 prefix=$3 wineserver=$4
work=$(mktemp -d)
export TMPDIR="$work"  # what the tools it runs leave there goes with it, wine's server folder too
trap 'WINEPREFIX="$prefix" "$wineserver" -k 2>/dev/null; rm -rf "$work"' EXIT
cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
zip=$(ls "$work"/hexsuf-*-win64.zip)
dir=$(basename "$zip" .zip)
names=$(unzip -Z1 "$zip")
for path in hexsuf.exe LICENSE.txt hexsuf.txt; do
  echo "$names" | grep -qx "$dir/$path" || { echo "missing $path"; echo "$names"; exit 1; }
done
unzip -q "$zip" -d "$work"
for text in LICENSE.txt hexsuf.txt; do
  ! grep -q "$(printf '[^\r]$')" "$work/$dir/$text" || { echo "$text has a line without CR LF"; exit 1; }
done
status=0
printf '#1F;\n' | env WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml= \
  "$wine" "$work/$dir/hexsuf.exe" >"$work/out" 2>/dev/null </dev/stdin || status=$?
[ "$status" = 255 ] || { echo "status $status"; exit 1; }
printf '01FH;\r\n' | cmp -s - "$work/out" || { echo "wrong output"; od -c "$work/out"; exit 1; }
echo "$(basename "$zip") is good"
