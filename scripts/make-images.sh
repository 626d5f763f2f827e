#!/usr/bin/env bash
# Draws the program's two pictures with ImageMagick and writes them to resources/:
#   resources/image1.png     16 x 16, 24-bit colour: "SQL" in dark blue, RGB(0,61,143), on white
#   resources/tessaline.png  128 x 128, 32-bit colour (with alpha): the program icon
# Both are drawn from primitives and a hand-set pixel font, so the output does
# not depend on the fonts installed. The PNGs are committed; run this again
# only to change them.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p resources
blue='rgb(0,61,143)'
png_opts=(-strip -define png:exclude-chunks=date,time)

# "SQL" in a 7-pixel-high pixel font; '#' is ink. Columns: blank, S (4), gap, Q (5), gap, L (4).
glyphs=(
  "................"
  "................"
  "................"
  "................"
  "..###..###..#..."
  ".#....#...#.#..."
  ".#....#...#.#..."
  "..##..#...#.#..."
  "....#.#.#.#.#..."
  "....#.#..#..#..."
  ".###...##.#.####"
  "................"
  "................"
  "................"
  "................"
  "................"
)
{
  echo "P1"
  echo "16 16"
  for row in "${glyphs[@]}"; do
    row=${row//#/1 }
    echo "${row//./0 }"
  done
} > /tmp/tessaline-image1.pbm
convert /tmp/tessaline-image1.pbm -colorspace sRGB -type TrueColor -fill "$blue" -opaque black \
  "${png_opts[@]}" PNG24:resources/image1.png
rm -f /tmp/tessaline-image1.pbm

# The icon: a dark blue tile holding a page of text lines, crossed by an orange
# column marker (text inserted at one column of every line).
convert -size 128x128 xc:none \
  -fill "$blue" -draw "roundrectangle 6,6 121,121 20,20" \
  -fill white -draw "roundrectangle 24,18 103,109 6,6" \
  -fill 'rgb(120,140,170)' \
  -draw "rectangle 34,32 92,36" \
  -draw "rectangle 34,44 80,48" \
  -draw "rectangle 34,56 94,60" \
  -draw "rectangle 34,68 70,72" \
  -draw "rectangle 34,80 88,84" \
  -draw "rectangle 34,92 76,96" \
  -fill 'rgb(240,128,0)' -draw "rectangle 56,26 60,102" \
  -draw "rectangle 52,26 64,28" -draw "rectangle 52,100 64,102" \
  "${png_opts[@]}" PNG32:resources/tessaline.png

identify resources/image1.png resources/tessaline.png
