#!/bin/sh
# sources.sh SOURCE_DIR: the project's sources, one a line, relative to
# SOURCE_DIR and sorted: in a git checkout the files git tracks; elsewhere,
# as in a tree unpacked from SOURCES.ZIP, every file of the tree but the
# build folders.
set -eu
cd "$1"
export LC_ALL=C
if [ -e .git ] && command -v git >/dev/null && git -c core.quotePath=false ls-files >/dev/null 2>&1; then
  git -c core.quotePath=false ls-files | sort
else
  find . -type f ! -path './build*/*' ! -path './.git/*' | sed 's|^\./||' | sort
fi
