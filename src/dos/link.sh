#!/bin/sh
# link.sh WLINK IMAGE MAP OBJECTS: links the .COM image with a map of its
# segments, leaving out the code that nothing calls, and fails on any
# warning: wlink reports some faults, a missing start address among them,
# only as a warning.
wlink=$1 image=$2 map=$3 objects=$4
log=$("$wlink" option quiet option map="$map" option eliminate option start=start format dos com \
      name "$image" file "$objects" 2>&1)
status=$?
[ -z "$log" ] || printf '%s\n' "$log"
if [ $status -ne 0 ] || printf '%s' "$log" | grep -q 'Warning!'; then
  rm -f "$image"
  exit 1
fi
