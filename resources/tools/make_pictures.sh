#!/usr/bin/env bash
# Draws Tallowmere's application icon and splash picture with ImageMagick and the
# Liberation fonts. Run from the repository root: resources/tools/make_pictures.sh
set -euo pipefail
out_icons=resources/icons
out_splash=resources/beside/Splash
mkdir -p "$out_icons" "$out_splash"
font=/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf

convert -size 256x256 xc:none \
    -fill '#1f4e79' -draw 'roundrectangle 8,8 247,247 40,40' \
    -fill '#2e75b6' -draw 'roundrectangle 8,8 247,150 40,40' -draw 'rectangle 8,100 247,150' \
    -fill white -font "$font" -pointsize 150 -gravity center -annotate +0-18 'T' \
    -fill '#f4b183' -draw 'rectangle 60,196 168,212' \
    -draw 'polygon 164,184 200,204 164,224' \
    "$out_icons/tallowmere-256.png"
for size in 16 22 24 32 48 64 128; do
    convert "$out_icons/tallowmere-256.png" -resize ${size}x${size} "$out_icons/tallowmere-$size.png"
done

convert -size 420x240 xc:white \
    -fill '#1f4e79' -draw 'rectangle 0,0 420,92' \
    -fill white -font "$font" -pointsize 44 -gravity northwest -annotate +24+20 'Tallowmere' \
    -fill '#1f4e79' -pointsize 15 -annotate +24+108 'Many exact find-and-replace sets.' \
    -annotate +24+130 'Many text files. One run.' \
    -fill '#f4b183' -draw 'rectangle 24,160 396,163' \
    -fill '#2e75b6' -pointsize 20 -annotate +24+178 'cat → dog      colour → color      a → b' \
    "$out_splash/tallowmere-splash.png"
