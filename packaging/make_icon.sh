#!/bin/sh
# Draws the program's icon for the desktop's menu (256 x 256, and 48 x 48 from
# it): the map pin with the house of the sign-in picture
# (resources/login/make_banner.sh) on its blue gradient and faint map lines, in
# a rounded square. Needs ImageMagick 6. Run from this folder.
set -e
pin="translate 128,124 scale 1.75,1.75"
convert -size 256x256 -define gradient:angle=120 gradient:'#17365f-#2f86a8' \
  \( -size 256x256 xc:none -stroke 'rgba(255,255,255,0.12)' -strokewidth 2 \
     -draw "line 0,50 256,30" -draw "line 0,170 256,200" \
     -draw "line 60,0 40,256" -draw "line 200,0 220,256" \
     -stroke 'rgba(255,255,255,0.18)' -strokewidth 5 -fill none \
     -draw "path 'M 0,215 C 60,185 110,245 160,205 S 230,160 256,175'" \) -composite \
  \( -size 256x256 xc:none -fill 'rgba(0,0,0,0.25)' -draw "$pin ellipse 0,59 22,5 0,360" \) \
  -composite \
  -fill white -stroke none -draw "$pin circle 0,-19 0,-59" -draw "$pin polygon -34,1 34,1 0,59" \
  -fill '#245a86' -draw "$pin polygon -22,-19 0,-39 22,-19" -draw "$pin rectangle -17,-20 17,4" \
  -fill white -draw "$pin rectangle -5,-10 5,4" \
  -fill '#f2b233' -draw "$pin rectangle 10,-35 15,-25" \
  \( -size 256x256 xc:none -fill white -draw "roundrectangle 6,6 249,249 44,44" \) \
  -alpha set -compose DstIn -composite \
  -strip PNG32:kelvane-256.png
convert kelvane-256.png -filter Lanczos -resize 48x48 -strip PNG32:kelvane-48.png
# The Windows program's icon (the executable, its window, the installer and
# the shortcuts): every size Windows asks for, drawn from the large one.
convert kelvane-256.png -define icon:auto-resize=256,48,32,16 kelvane.ico
