#!/usr/bin/env bash
# Builds quib.dat from the generated pictures and level texts with Allegro's
# dat tool, object by object, so that the object indices are exactly:
#   0-7 tile pictures of codes 1-8, 8 HELP_PAL, 9 HELP_BMP,
#   10 LEVELS_DAT (nested: the 15 level texts in play order), 11 GAME_PAL,
#   12 STATUS_BMP
# -n0 keeps the order of adding, -s1 drops the grabber's file names and dates
# so that the same sources give the same bytes, -c0 stores without packing.
# Usage: make_dat.sh DAT_TOOL ART_DIR LEVEL_DIR OUTPUT
set -euo pipefail
dat=$1 art=$2 levels=$3 out=$4
work=$(dirname "$out")/quib.dat.parts
rm -rf "$work" && mkdir -p "$work"
cp "$art"/*.bmp "$work"/
cp "$levels"/level?? "$work"/
cd "$work"

# dat leaves the spare fourth byte of every palette entry as it finds it in
# fresh heap memory; MALLOC_PERTURB_=255 makes glibc hand out zeroed memory,
# so the palettes, and with them quib.dat, come out the same on every build.
export MALLOC_PERTURB_=255
run() { "$dat" -n0 -s1 -c0 -bpp 8 "$@" >/dev/null || { echo "make_dat: dat $* failed" >&2; exit 1; }; }

run levels.dat -t DATA -a level01 level02 level03 level04 level05 level06 level07 \
   level08 level09 level10 level11 level12 level13 level14 level15
run quib.new -t BMP -a tile1.bmp tile2.bmp tile3.bmp tile4.bmp tile5.bmp tile6.bmp tile7.bmp tile8.bmp
run quib.new -t PAL -a helppal.bmp
run quib.new -t BMP -a help.bmp
run quib.new -t FILE -a levels.dat
run quib.new -t PAL -a gamepal.bmp
run quib.new -t BMP -a status.bmp

# Loud check of what dat made, against the order above.
want="TILE1_BMP TILE2_BMP TILE3_BMP TILE4_BMP TILE5_BMP TILE6_BMP TILE7_BMP TILE8_BMP
HELPPAL_BMP HELP_BMP LEVELS_DAT GAMEPAL_BMP STATUS_BMP"
want_levels="LEVEL01 LEVEL02 LEVEL03 LEVEL04 LEVEL05 LEVEL06 LEVEL07 LEVEL08 LEVEL09 LEVEL10
LEVEL11 LEVEL12 LEVEL13 LEVEL14 LEVEL15"
listing=$("$dat" -l quib.new | awk '$1 == "-" { print $4 }')
top=$(printf '%s\n' "$listing" | grep -v / | tr '\n' ' ')
nested=$(printf '%s\n' "$listing" | grep '^LEVELS_DAT/' | sed 's,^LEVELS_DAT/,,' | tr '\n' ' ')
if [ "$top" != "$(echo $want) " ] || [ "$nested" != "$(echo $want_levels) " ]; then
  echo "make_dat: quib.dat does not hold the expected objects in order:" >&2
  "$dat" -l quib.new >&2
  exit 1
fi
mv quib.new "$out"
rm -rf "$work"
echo "make_dat: wrote $out: 13 objects, 15 levels"
