#!/bin/sh
# uninstall_test.sh BUILD: an install into a prefix, then a package made
# from the same build (whose staging install rewrites CMake's own
# manifest), then the README's uninstall: the prefix's files and the
# folders the install made are gone, and nothing else. The build's own
# record of an earlier install is put back afterwards.
set -eu
build=$1
work=$(mktemp -d)
saved=""
[ -f "$build/uninstall.txt" ] && { saved=$work/saved; cp "$build/uninstall.txt" "$saved"; }
cleanup() {
  if [ -n "$saved" ]; then cp "$saved" "$build/uninstall.txt"; else rm -f "$build/uninstall.txt"; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/home" "$work/home/keep"
prefix=$work/home/local
cmake --install "$build" --prefix "$prefix" >/dev/null
[ -x "$prefix/bin/hexsuf" ] || { echo "nothing installed in $prefix"; exit 1; }
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null 2>&1 ||
  { echo "cpack failed"; exit 1; }
# The README's uninstall, as written there.
while IFS= read -r path; do
  if [ -d "$path" ]; then rmdir --ignore-fail-on-non-empty "$path"; else rm -f "$path"; fi
done < "$build/uninstall.txt"
[ ! -e "$prefix" ] || { echo "left behind:"; find "$prefix"; exit 1; }
[ -d "$work/home/keep" ] || { echo "a folder the install did not make was removed"; exit 1; }
echo "uninstalled exactly what the install put in place"
