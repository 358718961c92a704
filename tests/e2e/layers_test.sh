#!/usr/bin/env bash
# Every include points down a layer: pc/ and platform/ at the bottom, then
# host/ and lights/, console/, app/, and main.cpp with options.* on top. A
# folder inside a layer (host/terminal/, lights/ola/) uses its own layer's
# lower floors and what the folder holding it shares, never the file that
# lists it, so no two files include each other's folder. Inside a folder no
# file reaches itself again through the others' includes.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
cd "$repo"

rank() {
  case $1 in
    pc/* | platform/*) echo 0 ;;
    host/* | lights/*) echo 1 ;;
    console/*) echo 2 ;;
    app/*) echo 3 ;;
    *) echo 4 ;;
  esac
}
# The folder a file is in, or the top for main.cpp and options.*.
folder() { case $1 in */*) echo "${1%/*}" ;; *) echo . ;; esac; }

product_files() { git ls-files '*.cpp' '*.hpp' | grep -v -e '^tests/' -e '^bench/' -e '^fuzz/'; }

faults=0
while IFS= read -r file; do
  from_rank=$(rank "$file")
  from_folder=$(folder "$file")
  while IFS= read -r included; do
    [ -e "$included" ] || { echo "$file: includes $included, which is not there"; faults=$((faults + 1)); continue; }
    to_rank=$(rank "$included")
    to_folder=$(folder "$included")
    if [ "$to_rank" -gt "$from_rank" ]; then
      echo "$file: includes $included, a layer above it"
      faults=$((faults + 1))
    elif [ "$to_rank" -eq "$from_rank" ] && [ "$to_rank" -ne 4 ] && [ "$to_folder" != "$from_folder" ]; then
      case $from_folder/ in
        "$to_folder"/*)
          # A folder may use what the folder holding it shares, but not the
          # file that lists it (host/host.hpp, lights/lights.hpp): a circle.
          if grep -q "^#include \"$from_folder/" "$included"; then
            echo "$file: includes $included, which includes $from_folder/ again"
            faults=$((faults + 1))
          fi ;;
      esac
      case $to_folder/ in
        "$from_folder"/*) ;;  # a folder may use the folders it holds
        *)
          # Siblings of one layer (host/ and lights/, pc/ and platform/)
          # know nothing of each other.
          if [ "${from_folder%%/*}" != "${to_folder%%/*}" ]; then
            echo "$file: includes $included, a sibling layer"
            faults=$((faults + 1))
          fi ;;
      esac
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(product_files)

# Inside a folder the arrows point down too: a header and its source are one
# unit, named by the file's stem, and no unit reaches itself again through
# the includes of the folder's others (tsort finds the circle).
units_of() {
  local dir=$1 file unit included
  for file in $(product_files); do
    [ "$(folder "$file")" = "$dir" ] || continue
    unit=${file%.*}
    echo "$unit $unit"
    while IFS= read -r included; do
      if [ "$(folder "$included")" = "$dir" ] && [ "${included%.*}" != "$unit" ]; then
        echo "$unit ${included%.*}"
      fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
  done
}
loop=$(mktemp)
trap 'rm -f "$loop"' EXIT
while IFS= read -r dir; do
  if ! units_of "$dir" | tsort > /dev/null 2> "$loop"; then
    # tsort names each circle's units after a line of its own.
    circles=$(awk '/loop:$/ { if (c) print c; c = ""; next } { sub(/^tsort: /, ""); c = c " " $0 }
                   END { if (c) print c }' "$loop" | sed "s|^|$dir/: a circle of includes:|")
    echo "$circles"
    faults=$((faults + $(echo "$circles" | wc -l)))
  fi
done < <(product_files | while IFS= read -r file; do folder "$file"; done | sort -u)

if [ "$faults" -ne 0 ]; then
  echo "layers: $faults include(s) or circles against the layering" >&2
  exit 1
fi
echo "layers: every include points down"
