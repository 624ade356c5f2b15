#!/bin/sh
# freedos.sh SOURCE_DIR HEXSUF.COM MANUAL.TXT VERSION DATE ZIP
# Packs the FreeDOS package: APPINFO/HEXSUF.LSM, BIN/HEXSUF.COM, the
# manual and the licence as DOS text in DOC/HEXSUF/, and the sources in
# SOURCE/HEXSUF/SOURCES.ZIP. Every name in the package is 8.3.
set -eu
src=$1 com=$2 manual=$3 version=$4 date=$5 zip=$6
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/APPINFO" "$stage/BIN" "$stage/DOC/HEXSUF" "$stage/SOURCE/HEXSUF"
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
Platforms:      DOS 2 or later, 8086 or later
Copying-policy: ISC
End
LSM
dos_text "$stage/lsm" "$stage/APPINFO/HEXSUF.LSM"
rm "$stage/lsm"
cp "$com" "$stage/BIN/HEXSUF.COM"
dos_text "$manual" "$stage/DOC/HEXSUF/HEXSUF.TXT"
dos_text "$src/LICENSE" "$stage/DOC/HEXSUF/LICENSE.TXT"
(cd "$src" && zip -q -9 -r -X "$stage/SOURCE/HEXSUF/SOURCES.ZIP" \
  .ci CMakeLists.txt CMakePresets.json LICENSE README.md bench cmake examples man packaging src tests)
rm -f "$zip"
(cd "$stage" && zip -q -9 -r -k -X "$zip" APPINFO BIN DOC SOURCE)
