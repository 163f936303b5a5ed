#!/bin/sh
# Draws the picture at the top of the sign-in dialog (400 x 179): the program's
# name on a blue gradient over faint map lines, beside a map pin with a house.
# Needs ImageMagick 6 and Debian's Nanum fonts. Run from this folder.
set -e
fonts=/usr/share/fonts/truetype/nanum
convert -size 400x179 -define gradient:angle=120 gradient:'#17365f-#2f86a8' \
  \( -size 400x179 xc:none -stroke 'rgba(255,255,255,0.10)' -strokewidth 1 \
     -draw "line 0,40 400,20" -draw "line 0,95 400,120" -draw "line 0,150 400,140" \
     -draw "line 60,0 40,179" -draw "line 150,0 175,179" -draw "line 260,0 240,179" \
     -draw "line 350,0 370,179" \
     -stroke 'rgba(255,255,255,0.16)' -strokewidth 3 -fill none \
     -draw "path 'M 0,130 C 80,100 120,160 200,120 S 330,60 400,90'" \) -composite \
  \( -size 400x179 xc:none -fill 'rgba(0,0,0,0.25)' -draw "ellipse 78,150 22,5 0,360" \) \
  -composite \
  -fill white -stroke none -draw "circle 78,72 78,32" -draw "polygon 44,92 112,92 78,150" \
  -fill '#245a86' -draw "polygon 56,72 78,52 100,72" -draw "rectangle 61,71 95,95" \
  -fill white -draw "rectangle 73,81 83,95" -fill '#f2b233' -draw "rectangle 88,56 93,66" \
  -fill white -font $fonts/NanumSquareB.ttf -pointsize 34 -annotate +140+82 '기초DB 생성' \
  -fill 'rgba(255,255,255,0.85)' -font $fonts/NanumSquareRoundB.ttf -pointsize 20 \
  -annotate +142+114 'Kelvane' \
  -fill 'rgba(255,255,255,0.65)' -font $fonts/NanumSquareR.ttf -pointsize 12 \
  -annotate +143+138 '배달 주소 기초자료 관리' \
  -strip -colors 256 -dither FloydSteinberg PNG8:banner.png
