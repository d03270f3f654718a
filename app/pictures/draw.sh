#!/usr/bin/env bash
# Draws the window's pictures and the program icon. Run by hand after a change to a
# picture; the PNG files it writes are committed, so a build needs no ImageMagick.
set -euo pipefail
cd "$(dirname "$0")"
c() { convert "$@"; }

# Flags, 21 x 15.
c -size 21x15 xc:black -fill '#DD0000' -draw 'rectangle 0,5 20,9' \
  -fill '#FFCE00' -draw 'rectangle 0,10 20,14' flag_de.png
c -size 21x15 xc:'#012169' \
  -stroke white -strokewidth 3 -draw 'line 0,0 20,14' -draw 'line 0,14 20,0' \
  -stroke '#C8102E' -strokewidth 1 -draw 'line 0,0 20,14' -draw 'line 0,14 20,0' \
  -stroke none -fill white -draw 'rectangle 8,0 12,14' -draw 'rectangle 0,5 20,9' \
  -fill '#C8102E' -draw 'rectangle 9,0 11,14' -draw 'rectangle 0,6 20,8' flag_en.png
c -size 21x15 xc:white -fill '#002395' -draw 'rectangle 0,0 6,14' \
  -fill '#ED2939' -draw 'rectangle 14,0 20,14' flag_fr.png
c -size 21x15 xc:'#AA151B' -fill '#F1BF00' -draw 'rectangle 0,4 20,10' flag_es.png

# Information sign, 20 x 20.
c -size 20x20 xc:none -fill '#1F5FBF' -stroke '#0B3E8A' -draw 'circle 9.5,9.5 9.5,0.5' \
  -stroke none -fill white -draw 'rectangle 8,8 11,15' -draw 'circle 9.5,4.8 9.5,3.3' info.png

# Chart sign, 20 x 20: two axes and a recorded curve with a break.
c -size 20x20 xc:none -stroke '#1E2F4A' -strokewidth 1.5 -fill none \
  -draw 'polyline 2,1 2,17.5 19,17.5' \
  -stroke '#1F5FBF' -strokewidth 2 -draw 'polyline 4,13 7,9 10,11' \
  -draw 'polyline 14,6 16,8 18,3' \
  -stroke none -fill '#1F5FBF40' -draw 'rectangle 11,2 13,16' chart.png

# Button pictures, 16 x 16: an open folder and a disk.
c -size 16x16 xc:none -fill '#C89B2C' -stroke '#7A5A10' \
  -draw 'polygon 1,3 6,3 7,5 13,5 13,7 1,7' \
  -fill '#F2C94C' -draw 'polygon 1,14 3,7 15,7 13,14' open.png
c -size 16x16 xc:none -fill '#3B5B8C' -stroke '#1E2F4A' -draw 'rectangle 1,1 14,14' \
  -stroke none -fill '#E8EDF3' -draw 'rectangle 4,2 11,6' \
  -fill '#1E2F4A' -draw 'rectangle 9,3 10,5' -fill '#C9D3DF' -draw 'rectangle 4,9 11,14' save.png

# A check mark for the About box's button, 16 x 16.
c -size 16x16 xc:none -stroke '#1E7B34' -strokewidth 2.5 -fill none \
  -draw 'polyline 2,8 6,12 14,3' ok.png

# Program icon: a water drop over a small recorded curve, drawn large and scaled.
c -size 256x256 xc:none \
  -fill '#2F6FB3' -stroke '#1B4476' -strokewidth 6 \
  -draw 'path "M 128,18 C 128,18 44,120 44,160 A 84,84 0 0 0 212,160 C 212,120 128,18 128,18 Z"' \
  -stroke white -strokewidth 14 -fill none -draw 'polyline 72,176 104,146 132,170 164,128 190,150' \
  icon_256.png
for s in 16 32 48 64 80 128; do
    c icon_256.png -resize ${s}x${s} icon_${s}.png
done

# Logos: the main window's 132 x 36 and the About box's 230 x 34.
logo() {
    c -size "$1" xc:none -fill '#1B4476' -font DejaVu-Sans-Bold -pointsize "$2" \
      -gravity west -annotate +"$3"+0 'QuilLogNT' \
      \( icon_256.png -resize "$4" \) -gravity west -geometry +0+0 -composite "$5"
}
logo 132x36 15 36 34x34 logo.png
logo 230x34 22 40 32x32 logo_about.png

# The program icon for Windows: every size in one file, 32 bits a pixel.
c icon_16.png icon_32.png icon_48.png icon_64.png icon_128.png icon_256.png -depth 8 quillognt.ico
