#!/usr/bin/env bash
# Draws the main window's images (run from this folder; needs ImageMagick's /usr/bin/convert).
# Magenta (#FF00FF) is the transparent colour of every strip.
set -euo pipefail
C=/usr/bin/convert
M='#FF00FF'
tile() { # name, draw arguments...
    local name=$1; shift
    $C -size 24x24 xc:"$M" +antialias "$@" "tile-$name.png"
}
tile back -fill '#2E8B2E' -stroke '#145214' -draw 'polygon 3,12 12,4 12,8 21,8 21,16 12,16 12,20'
tile add -fill '#D9A441' -stroke '#7A5410' -draw 'rectangle 2,9 17,21' -draw 'line 2,13 17,13' \
    -fill '#1E9E1E' -stroke '#0B5E0B' -draw 'rectangle 15,2 19,14' -draw 'rectangle 11,6 23,10'
tile extract -fill '#D9A441' -stroke '#7A5410' -draw 'rectangle 2,11 17,21' -draw 'line 2,15 17,15' \
    -fill '#2F6FD6' -stroke '#143C80' -draw 'polygon 17,1 23,7 20,7 20,13 14,13 14,7 11,7'
tile verify -fill white -stroke '#555555' -draw 'rectangle 4,2 18,21' \
    -stroke '#1E9E1E' -strokewidth 3 -draw 'polyline 7,12 11,17 21,5'
tile open -fill '#F2C94C' -stroke '#8A6A10' -draw 'polygon 2,6 8,6 10,8 20,8 20,20 2,20' \
    -fill '#F8DC7A' -draw 'polygon 5,11 23,11 20,20 2,20'
tile close -stroke '#C62828' -strokewidth 4 -draw 'line 5,5 19,19' -draw 'line 19,5 5,19'
tile info -fill '#2F6FD6' -stroke '#143C80' -draw 'circle 12,12 12,2' \
    -fill white -stroke white -draw 'rectangle 11,10 13,18' -draw 'rectangle 11,6 13,7'
tile sfx -fill '#E67E22' -stroke '#8E4A0E' -draw 'rectangle 3,5 21,19' \
    -fill '#FFF3C4' -stroke '#FFF3C4' -draw 'polygon 13,6 8,13 12,13 10,18 16,10 12,10'
tile view -fill white -stroke '#555555' -draw 'rectangle 2,3 21,20' \
    -fill '#2F6FD6' -stroke '#2F6FD6' -draw 'rectangle 5,6 7,8' -draw 'rectangle 5,11 7,13' -draw 'rectangle 5,16 7,18' \
    -stroke '#555555' -draw 'line 10,7 18,7' -draw 'line 10,12 18,12' -draw 'line 10,17 18,17'
order="back add extract verify open close info sfx view"
# shellcheck disable=SC2046
$C $(for n in $order; do echo "tile-$n.png"; done) +append -type TrueColor BMP3:toolbar24.bmp
# shellcheck disable=SC2046
$C $(for n in $order; do echo "tile-$n.png"; done) -filter point -resize 16x16 +append -type TrueColor BMP3:menu16.bmp
# The archive list's header arrows, 16x16: image 0 points down, image 1 up.
$C -size 16x16 xc:"$M" +antialias -fill '#404040' -stroke '#404040' -draw 'polygon 4,6 11,6 8,10' down.png
$C -size 16x16 xc:"$M" +antialias -fill '#404040' -stroke '#404040' -draw 'polygon 4,10 11,10 8,6' up.png
$C down.png up.png +append -type TrueColor BMP3:freccie16.bmp
# The about box's banner.
$C -size 345x64 gradient:'#1F3F8F-#5B8FE0' -rotate -90 -resize 345x64\! \
    -fill white -font Helvetica-Bold -pointsize 30 -annotate +16+40 'Dravik' \
    -fill '#DDE8FF' -font Helvetica -pointsize 12 -annotate +140+38 'UHA archive manager' \
    -fill '#F2C94C' -stroke '#8A6A10' -draw 'polygon 292,14 310,14 314,18 332,18 332,50 292,50' \
    -type TrueColor BMP3:banner.bmp
# 32x32 icons of the about box: the web pair and the mail pair.
$C -size 32x32 xc:none -fill '#2F6FD6' -stroke '#143C80' -strokewidth 2 -draw 'circle 16,16 16,3' \
    -fill none -stroke '#CFE0FF' -strokewidth 1.5 -draw 'ellipse 16,16 6,13 0,360' -draw 'line 3,16 29,16' \
    -draw 'line 6,9 26,9' -draw 'line 6,23 26,23' web.ico
$C -size 32x32 xc:none -fill white -stroke '#555555' -strokewidth 2 -draw 'rectangle 3,8 29,25' \
    -fill none -draw 'polyline 3,8 16,18 29,8' mail.ico
rm -f tile-*.png down.png up.png
