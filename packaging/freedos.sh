#!/bin/sh
# freedos.sh SOURCE_DIR SOURCES HEXSUF.COM MANUAL.TXT VERSION ZIP
# Packs the FreeDOS package: APPINFO/HEXSUF.LSM, BIN/HEXSUF.COM, the
# manual and the licence as DOS text in DOC/HEXSUF/, and in SOURCE/HEXSUF/
# the program's own source, HEXSUF.ASM, as DOS text, beside the sources
# in SOURCES.ZIP: the files that the file SOURCES names, one a line,
# relative to SOURCE_DIR (whose names inside are the tree's own). Every
# name in the package is 8.3.
# With SOURCE_DATE_EPOCH set, the same inputs give the same bytes, in any
# folder and at any time: every member takes that time and its mode is
# made plain, the members go in in sorted order, and the LSM entry is
# dated that day.
set -eu
src=$1 sources=$2 com=$3 manual=$4 version=$5 zip=$6
export TZ=UTC LC_ALL=C
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  date=$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)
else
  date=$(date -u +%Y-%m-%d)
fi
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/pkg/APPINFO" "$stage/pkg/BIN" "$stage/pkg/DOC/HEXSUF" "$stage/pkg/SOURCE/HEXSUF" "$stage/src"
dos_text() { sed 's/\r*$/\r/' "$1" >"$2"; }
cat >"$stage/lsm" <<LSM
Begin3
Title:          hexsuf
Version:        $version
Entered-date:   $date
Description:    Rewrites #1F hexadecimal numbers as 01FH in DOS text
Keywords:       hexadecimal, assembler, filter, text
Author:         hexsuf developers
Maintained-by:  hexsuf developers
Primary-site:   none yet: HEXSUF.ZIP, with its sources in SOURCE\\HEXSUF
Platforms:      DOS 2 or later, 8086 or later
Copying-policy: ISC
End
LSM
dos_text "$stage/lsm" "$stage/pkg/APPINFO/HEXSUF.LSM"
cp "$com" "$stage/pkg/BIN/HEXSUF.COM"
dos_text "$manual" "$stage/pkg/DOC/HEXSUF/HEXSUF.TXT"
dos_text "$src/LICENSE" "$stage/pkg/DOC/HEXSUF/LICENSE.TXT"
dos_text "$src/src/dos/hexsuf.asm" "$stage/pkg/SOURCE/HEXSUF/HEXSUF.ASM"
while IFS= read -r file; do
  mkdir -p "$stage/src/$(dirname "$file")"
  cp "$src/$file" "$stage/src/$file"
done <"$sources"

# Plain modes and one time for every member; names sorted, each folder
# before what it holds.
pack() {  # pack FOLDER ZIP [ZIP OPTIONS]
  folder=$1 out=$2
  shift 2
  chmod -R u+rw,go-w,a+rX "$folder"
  if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
    find "$folder" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  fi
  (cd "$folder" && find . -mindepth 1 | sed 's|^\./||' | sort | zip -q -9 -X "$@" "$out" -@)
}
pack "$stage/src" "$stage/pkg/SOURCE/HEXSUF/SOURCES.ZIP"
rm -f "$zip"
pack "$stage/pkg" "$zip" -k
