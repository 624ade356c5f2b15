#!/bin/sh
# package_test.sh BUILD LINTIAN: builds the Debian package, checks what it
# holds, lints it with LINTIAN, and runs the binary in it. With LINTIAN ""
# it ends with 77, which CTest reports as a test that did not run.
set -eu
build=$1 lintian=${2:-}
work=$(mktemp -d)
export TMPDIR="$work"  # what the tools it runs leave there goes with it
trap 'rm -rf "$work"' EXIT
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/hexsuf_*.deb)
contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/hexsuf ./usr/share/man/man1/hexsuf.1.gz ./usr/share/doc/hexsuf/copyright \
            ./usr/share/doc/hexsuf/changelog.gz; do
  echo "$contents" | grep -q " $path\$" || { echo "missing $path"; echo "$contents"; exit 1; }
done
[ "$(dpkg-deb -f "$deb" Package)" = hexsuf ] || { echo "wrong name"; exit 1; }
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || { echo "wrong section"; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q libc6 || { echo "no shared-library dependencies"; exit 1; }
dpkg-deb -x "$deb" "$work/root"
file "$work/root/usr/bin/hexsuf" | grep -q ', stripped' || { echo "the binary is not stripped"; exit 1; }
if [ -n "$lintian" ]; then
  # As root, lintian says that it should not run as root: that is no fault of the package.
  "$lintian" --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
    { grep -v 'running with root privileges' "$work/lintian.log"; exit 1; }
  ! grep -v 'running with root privileges' "$work/lintian.log" | grep -q . ||
    { echo "lintian:"; cat "$work/lintian.log"; exit 1; }
fi
status=0
printf '#1F;' | "$work/root/usr/bin/hexsuf" >"$work/out" || status=$?
[ "$status" = 255 ] || { echo "status $status"; exit 1; }
printf '01FH;' | cmp - "$work/out" || { echo "wrong output"; od -c "$work/out"; exit 1; }
if [ -z "$lintian" ]; then
  # 77: CTest reports the test as not run.
  echo "lintian was not found or was left out: package $(basename "$deb") was checked but not linted"
  exit 77
fi
echo "package $(basename "$deb") is good"
