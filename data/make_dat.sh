#!/usr/bin/env bash
# Builds quib.dat with Allegro's dat tool from the generated pictures and
# level texts, object by object in the order of the list OBJECTS (objects.txt,
# which says what its lines mean), then checks what dat made against it.
# -n0 keeps the order of adding, -s1 drops the grabber's file names and dates
# so that the same sources give the same bytes, -c0 stores without packing.
# Usage: make_dat.sh DAT_TOOL OBJECTS ART_DIR LEVEL_DIR OUTPUT
set -euo pipefail
dat=$1 objects=$2 art=$3 levels=$4 out=$5
work=$(dirname "$out")/quib.dat.parts
rm -rf "$work" && mkdir -p "$work"
cp "$art"/*.bmp "$work"/
cp "$levels"/level* "$work"/

# dat leaves the spare fourth byte of every palette entry as it finds it in
# fresh heap memory; MALLOC_PERTURB_=255 makes glibc hand out zeroed memory,
# so the palettes, and with them quib.dat, come out the same on every build.
export MALLOC_PERTURB_=255
run() { "$dat" -n0 -s1 -c0 -bpp 8 "$@" >/dev/null || { echo "make_dat: dat $* failed" >&2; exit 1; }; }
upper() { printf '%s' "$1" | tr '[:lower:]' '[:upper:]'; }

# The list, and the object names dat will give: the file name in capitals,
# its dot an underscore.
types=() names=() level_files=() want="" want_levels=""
while read -r type name rest; do
  case $type in
    ''|'#'*) continue ;;
    BMP|PAL) want+="$(upper "$name")_BMP " ;;
    FILE) want+="$(upper "$name")_DAT " ;;
    DATA) level_files+=("level$name"); want_levels+="LEVEL$(upper "$name") "; continue ;;
    *) echo "make_dat: $objects: unknown type \"$type\"" >&2; exit 1 ;;
  esac
  types+=("$type") names+=("$name")
done < "$objects"

cd "$work"
for k in "${!types[@]}"; do
  case ${types[$k]} in
    BMP|PAL) run quib.new -t "${types[$k]}" -a "${names[$k]}.bmp" ;;
    FILE) run "${names[$k]}.dat" -t DATA -a "${level_files[@]}"
          run quib.new -t FILE -a "${names[$k]}.dat" ;;
  esac
done

# Loud check of what dat made, against the list.
listing=$("$dat" -l quib.new | awk '$1 == "-" { print $4 }')
top=$(printf '%s\n' "$listing" | grep -v / | tr '\n' ' ')
nested=$(printf '%s\n' "$listing" | grep / | sed 's,^[^/]*/,,' | tr '\n' ' ')
if [ "$top" != "$want" ] || [ "$nested" != "$want_levels" ]; then
  echo "make_dat: quib.dat does not hold the objects of $objects in order:" >&2
  "$dat" -l quib.new >&2
  exit 1
fi
mv quib.new "$out"
rm -rf "$work"
echo "make_dat: wrote $out: ${#types[@]} objects, ${#level_files[@]} levels"
