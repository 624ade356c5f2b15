#!/bin/sh
# freedos_reproducible_test.sh SOURCE_DIR HEXSUF.COM MANUAL.TXT VERSION: with
# SOURCE_DATE_EPOCH set, two builds of HEXSUF.ZIP from copies of the same
# files, in two folders and with different file times and umasks, are the
# same bytes, and the LSM entry is dated that day.
set -eu
src=$1 com=$2 manual=$3 version=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build() {  # build NAME FILE-TIME UMASK
  dir=$work/$1
  mkdir -p "$dir/src"
  (cd "$src" && cp -R .ci CMakeLists.txt CMakePresets.json LICENSE README.md bench cmake examples man \
     packaging src tests "$dir/src/")
  cp "$com" "$manual" "$dir/"
  find "$dir" -exec touch -h -d "$2" {} +
  (umask "$3" && SOURCE_DATE_EPOCH=1700000000 \
     sh "$dir/src/packaging/freedos.sh" "$dir/src" "$dir/$(basename "$com")" "$dir/$(basename "$manual")" \
        "$version" "$dir/HEXSUF.ZIP")
}
build one "2001-02-03 04:05:06" 022
build two "2011-12-13 14:15:16" 077
cmp "$work/one/HEXSUF.ZIP" "$work/two/HEXSUF.ZIP" || {
  unzip -Zl "$work/one/HEXSUF.ZIP"; unzip -Zl "$work/two/HEXSUF.ZIP"; exit 1; }
unzip -p "$work/one/HEXSUF.ZIP" APPINFO/HEXSUF.LSM | grep -q '^Entered-date: *2023-11-14' ||
  { echo "the LSM entry is not dated from SOURCE_DATE_EPOCH"; unzip -p "$work/one/HEXSUF.ZIP" APPINFO/HEXSUF.LSM; exit 1; }
echo "two builds of HEXSUF.ZIP are the same $(stat -c %s "$work/one/HEXSUF.ZIP") bytes"
