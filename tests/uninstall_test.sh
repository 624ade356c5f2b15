#!/bin/sh
# uninstall_test.sh BUILD README: installs from one build into a prefix,
# into the same prefix again, into a relative prefix from another folder,
# into a second prefix, and into prefixes named with a ';', a space and a
# newline (which is not recorded, and said so), with a package made from the same build in
# between (whose staging install rewrites CMake's own manifest, and must
# not be recorded). A program
# of another's is then put in a folder that an install made. The README's
# uninstall, its own text, run from yet another folder, must remove
# everything the installs put in place and the folders they made, and
# nothing else. The build's own record of an earlier install is put back
# afterwards.
set -eu
build=$(cd "$1" && pwd)
readme=$2
work=$(mktemp -d)
export TMPDIR="$work"  # what the tools it runs leave there goes with it
saved=""
[ -f "$build/uninstall.txt" ] && { saved=$work/saved; cp "$build/uninstall.txt" "$saved"; }
cleanup() {
  if [ -n "$saved" ]; then cp "$saved" "$build/uninstall.txt"; else rm -f "$build/uninstall.txt"; fi
  rm -rf "$work"
}
trap cleanup EXIT
rm -f "$build/uninstall.txt"

# The README's uninstall: the code block that reads build/uninstall.txt.
uninstall=$(awk '/^```/ {if (inside && block ~ /< build\/uninstall.txt/) {printf "%s", block; exit}
                         inside = !inside; block = ""; next}
                 inside {block = block $0 "\n"}' "$readme")
case $uninstall in
  *uninstall.txt*) ;;
  *) echo "no uninstall found in $readme"; exit 1 ;;
esac

mkdir "$work/home" "$work/home/keep" "$work/home/other" "$work/home/other/bin" "$work/elsewhere" "$work/run"
prefix=$work/home/local
cmake --install "$build" --prefix "$prefix" >/dev/null
cmake --install "$build" --prefix "$prefix" >/dev/null
(cd "$work/elsewhere" && cmake --install "$build" --prefix rel >/dev/null)
cp "$build/uninstall.txt" "$work/before-package"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null 2>&1 ||
  { echo "cpack failed"; exit 1; }
# The package's staging install is no install of the user's: the record
# must not name its files, neither where they were staged nor where the
# package will put them.
if ! cmp -s "$work/before-package" "$build/uninstall.txt"; then
  echo "the package's staging install is in the uninstall record:"
  diff "$work/before-package" "$build/uninstall.txt"; exit 1
fi
cmake --install "$build" --prefix "$work/home/other" >/dev/null
# Prefixes whose names hold a ';' and a space: the record must hold those
# paths whole. Where the ';' would split one, files of another's stand.
cmake --install "$build" --prefix "$work/home/semi;colon" >/dev/null
cmake --install "$build" --prefix "$work/home/sp ace" >/dev/null
echo mine >"$work/home/semi"
mkdir -p "$work/run/colon/bin" && echo mine >"$work/run/colon/bin/hexsuf"
# A prefix whose name holds a newline cannot be a line of the record: the
# install says so and leaves the record as it was. Where the newline would
# split its paths, files of another's stand.
newline="$work/home/new
line"
cp "$build/uninstall.txt" "$work/before-newline"
said=$(cmake --install "$build" --prefix "$newline" 2>&1 >/dev/null)
# CMake folds a warning's lines where the paths make them long.
echo "$said" | tr -s ' \n' '  ' | grep -q 'not recorded.*the prefix holds a newline' ||
  { echo "an install into a prefix with a newline did not say that it is not recorded: $said"; exit 1; }
cmp -s "$work/before-newline" "$build/uninstall.txt" ||
  { echo "a prefix with a newline is in the record:"; diff "$work/before-newline" "$build/uninstall.txt"; exit 1; }
rm -rf "$newline"
echo mine >"$work/home/new"
mkdir -p "$work/run/line/bin" && echo mine >"$work/run/line/bin/hexsuf"
for p in "$prefix" "$work/elsewhere/rel" "$work/home/other" "$work/home/semi;colon" "$work/home/sp ace"; do
  [ -x "$p/bin/hexsuf" ] || { echo "nothing installed in $p"; exit 1; }
done
echo mine >"$prefix/bin/another-program"
echo mine >"$work/home/other/bin/another-program"

ln -s "$build" "$work/run/build"
(cd "$work/run" && sh -eu -c "$uninstall") || { echo "the README's uninstall failed"; exit 1; }

left=$(cd "$work" && find home elsewhere run/colon run/line | sort | tr '\n' ' ')
want="elsewhere home home/keep home/local home/local/bin home/local/bin/another-program home/new home/other home/other/bin home/other/bin/another-program home/semi run/colon run/colon/bin run/colon/bin/hexsuf run/line run/line/bin run/line/bin/hexsuf "
[ "$left" = "$want" ] || { echo "left behind: $left"; echo "wanted:      $want"; exit 1; }
echo "uninstalled exactly what the installs put in place"
