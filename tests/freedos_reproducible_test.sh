#!/bin/sh
# freedos_reproducible_test.sh SOURCE_DIR SOURCES HEXSUF.COM MANUAL.TXT
# VERSION HEXSUF.ZIP: with SOURCE_DATE_EPOCH set, two builds of HEXSUF.ZIP
# from copies of the same files, in two folders and with different file
# times and umasks, are the same bytes, and the LSM entry is dated that
# day. The build's own HEXSUF.ZIP holds in its SOURCES.ZIP exactly the
# files that SOURCES names, whatever else lies in the tree.
set -eu
src=$1 sources=$2 com=$3 manual=$4 version=$5 built=$6
work=$(mktemp -d)
export TMPDIR="$work"  # what the tools it runs leave there goes with it
trap 'rm -rf "$work"' EXIT
build() {  # build NAME FILE-TIME UMASK
  dir=$work/$1
  mkdir -p "$dir/src"
  while IFS= read -r file; do
    mkdir -p "$dir/src/$(dirname "$file")"
    cp "$src/$file" "$dir/src/$file"
  done <"$sources"
  cp "$com" "$manual" "$dir/"
  find "$dir" -exec touch -h -d "$2" {} +
  (umask "$3" && SOURCE_DATE_EPOCH=1700000000 \
     sh "$dir/src/packaging/freedos.sh" "$dir/src" "$sources" "$dir/$(basename "$com")" "$dir/$(basename "$manual")" \
        "$version" "$dir/HEXSUF.ZIP")
}
build one "2001-02-03 04:05:06" 022
build two "2011-12-13 14:15:16" 077
cmp "$work/one/HEXSUF.ZIP" "$work/two/HEXSUF.ZIP" || {
  unzip -Zl "$work/one/HEXSUF.ZIP"; unzip -Zl "$work/two/HEXSUF.ZIP"; exit 1; }
unzip -p "$work/one/HEXSUF.ZIP" APPINFO/HEXSUF.LSM | grep -q '^Entered-date: *2023-11-14' ||
  { echo "the LSM entry is not dated from SOURCE_DATE_EPOCH"; unzip -p "$work/one/HEXSUF.ZIP" APPINFO/HEXSUF.LSM; exit 1; }
# In a git checkout, the sources are the files git tracks.
if [ -e "$src/.git" ] && command -v git >/dev/null; then
  (cd "$src" && git -c core.quotePath=false ls-files) | LC_ALL=C sort >"$work/tracked"
  LC_ALL=C sort "$sources" | cmp -s - "$work/tracked" ||
    { echo "the sources listed are not the files git tracks:"; LC_ALL=C sort "$sources" | diff - "$work/tracked"; exit 1; }
fi
unzip -p "$built" SOURCE/HEXSUF/SOURCES.ZIP >"$work/sources.zip"
unzip -Z1 "$work/sources.zip" | grep -v '/$' | sort >"$work/in-zip"
sort "$sources" | cmp -s - "$work/in-zip" ||
  { echo "SOURCES.ZIP does not hold exactly the sources:"; sort "$sources" | diff - "$work/in-zip"; exit 1; }
echo "two builds of HEXSUF.ZIP are the same $(stat -c %s "$work/one/HEXSUF.ZIP") bytes"
