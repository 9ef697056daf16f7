#!/bin/sh
# Each feature of the window lives in its own folder under src/files_app and reaches the rest
# only through the window's interface to it (src/app_host, below the features): a feature
# includes no other feature's header.
set -u
app="$1/src/files_app"
found=$(
  for room in "$app"/*/; do
    name=$(basename "$room")
    grep -Hn '#include "files_app/' "$room"*.hpp "$room"*.cpp 2>/dev/null | while IFS= read -r line; do
      target=$(printf '%s\n' "$line" | sed 's/.*#include "files_app\/\([^"]*\)".*/\1/')
      case "$target" in
        "$name"/*) continue ;;
      esac
      printf '%s\n' "${line#$1/}"
    done
  done
)
if [ -n "$found" ]; then
  echo "features reach past the window's interface:"
  echo "$found"
  exit 1
fi
echo "every feature keeps to its own folder and the window's interface"
