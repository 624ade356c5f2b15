#!/bin/sh
# uninstall_test.sh BUILD README: installs from one build into a prefix,
# into the same prefix again, into a relative prefix from another folder,
# into a second prefix and into one named with a space, with a package
# made from the same build in between (whose staging install must leave
# the manifest as it was). Installs into prefixes named with a ';', a
# newline or a bracket, which the manifest cannot hold, are refused before
# anything is put in place. A program of another's is then put in a folder
# that an install made. The README's uninstall, its own text, run from yet
# another folder, must remove everything the installs put in place and the
# folders they made, and nothing else. The build's own manifest of an
# earlier install is put back afterwards.
set -eu
build=$(cd "$1" && pwd)
readme=$2
work=$(mktemp -d)
export TMPDIR="$work"  # what the tools it runs leave there goes with it
saved=""
[ -f "$build/install_manifest.txt" ] && { saved=$work/saved; cp "$build/install_manifest.txt" "$saved"; }
cleanup() {
  if [ -n "$saved" ]; then cp "$saved" "$build/install_manifest.txt"; else rm -f "$build/install_manifest.txt"; fi
  rm -rf "$work"
}
trap cleanup EXIT
rm -f "$build/install_manifest.txt"

# The README's uninstall: the code block that reads build/install_manifest.txt.
uninstall=$(awk '/^```/ {if (inside && block ~ /< build\/install_manifest.txt/) {printf "%s", block; exit}
                         inside = !inside; block = ""; next}
                 inside {block = block $0 "\n"}' "$readme")
case $uninstall in
  *install_manifest.txt*) ;;
  *) echo "no uninstall found in $readme"; exit 1 ;;
esac

mkdir "$work/home" "$work/home/keep" "$work/home/other" "$work/home/other/bin" "$work/elsewhere" "$work/run"
prefix=$work/home/local
cmake --install "$build" --prefix "$prefix" >/dev/null
cmake --install "$build" --prefix "$prefix" >/dev/null
(cd "$work/elsewhere" && cmake --install "$build" --prefix rel >/dev/null)
cp "$build/install_manifest.txt" "$work/before-package"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package" >/dev/null 2>&1 ||
  { echo "cpack failed"; exit 1; }
# The package's staging install is no install of the user's: the manifest
# must not name its files, neither where they were staged nor where the
# package will put them.
if ! cmp -s "$work/before-package" "$build/install_manifest.txt"; then
  echo "the package's staging install is in the manifest:"
  diff "$work/before-package" "$build/install_manifest.txt"; exit 1
fi
cmake --install "$build" --prefix "$work/home/other" >/dev/null
cmake --install "$build" --prefix "$work/home/sp ace" >/dev/null
# Where a ';' or a newline would split a path, files of another's stand.
echo mine >"$work/home/semi"
mkdir -p "$work/run/colon/bin" && echo mine >"$work/run/colon/bin/hexsuf"
echo mine >"$work/home/new"
mkdir -p "$work/run/line/bin" && echo mine >"$work/run/line/bin/hexsuf"
cp "$build/install_manifest.txt" "$work/before-refused"
for refused in "$work/home/semi;colon" "$work/home/new
line" "$work/home/br[acket"; do
  if said=$(cmake --install "$build" --prefix "$refused" 2>&1); then
    echo "an install into \"$refused\" went ahead: $said"; exit 1
  fi
  # CMake folds an error's lines where the paths make them long.
  echo "$said" | tr -s ' \n' '  ' | grep -q 'not installed into .*cannot hold a path with' ||
    { echo "the install into \"$refused\" did not say why it was refused: $said"; exit 1; }
  [ ! -e "$refused" ] || { echo "the refused install made \"$refused\""; exit 1; }
  cmp -s "$work/before-refused" "$build/install_manifest.txt" ||
    { echo "a refused install changed the manifest:"; diff "$work/before-refused" "$build/install_manifest.txt"; exit 1; }
done
for p in "$prefix" "$work/elsewhere/rel" "$work/home/other" "$work/home/sp ace"; do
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
