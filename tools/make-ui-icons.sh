#!/bin/bash
# make-ui-icons.sh [OUTDIR]: draws the desktop application's icon strips and
# icons with ImageMagick into src/ui/widgets/resources (or OUTDIR). Every
# icon is drawn at four times its size and scaled down, so edges are smooth.
# Palette: slate #37474F, steel #90A4AE, blue #2F6FB5, green #2E9E5B,
# amber #E8A33D, red #D64545.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/src/ui/widgets/resources}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# draw SIZE OUTPUT DRAW-ARGS...: a transparent canvas of 4 x SIZE, drawn on
# with the given ImageMagick arguments (coordinates in the 4x space), then
# scaled down to SIZE.
draw() {
    local size=$1 output=$2
    shift 2
    local big=$((size * 4))
    convert -size "${big}x${big}" xc:none "$@" -filter Lanczos -resize "${size}x${size}" "PNG32:$output"
}

# ---- disk kinds, 32 px: 0 volume, 1 USB disk, 2 removable, 3 hard disk ----
# A hard disk seen from the front: a rounded box with a platter window and a light.
hard_disk() {  # OUTPUT BODY-TOP BODY-BOTTOM ACCENT
    draw 32 "$1" \
        -stroke none -fill "$2" -draw "roundrectangle 8,28 120,104 14,14" \
        -fill "$3" -draw "roundrectangle 8,66 120,104 14,14" -draw "rectangle 8,66 120,84" \
        -stroke '#263238' -strokewidth 4 -fill none -draw "roundrectangle 8,28 120,104 14,14" \
        -stroke none -fill '#ECEFF1' -draw "roundrectangle 18,40 110,62 8,8" \
        -fill "$4" -draw "roundrectangle 20,78 64,90 5,5" \
        -fill '#8BC34A' -draw "circle 100,84 100,90"
}
hard_disk "$work/disk3.png" '#B0BEC5' '#78909C' '#2F6FB5'
# A volume: the same box, flatter, with a blue band (a partition on a disk).
draw 32 "$work/disk0.png" \
    -stroke none -fill '#CFD8DC' -draw "roundrectangle 8,36 120,100 12,12" \
    -fill '#2F6FB5' -draw "roundrectangle 8,36 120,58 12,12" -draw "rectangle 8,46 120,58" \
    -stroke '#263238' -strokewidth 4 -fill none -draw "roundrectangle 8,36 120,100 12,12" \
    -stroke none -fill '#455A64' -draw "roundrectangle 20,74 70,86 5,5" \
    -fill '#8BC34A' -draw "circle 102,80 102,86"
# A USB disk: a stick with its metal plug and the trident mark.
draw 32 "$work/disk1.png" \
    -stroke none -fill '#B0BEC5' -draw "roundrectangle 84,46 122,82 4,4" \
    -fill '#546E7A' -draw "rectangle 96,54 104,60" -draw "rectangle 96,68 104,74" \
    -fill '#2F6FB5' -draw "roundrectangle 6,34 90,94 14,14" \
    -fill '#1E4F87' -draw "roundrectangle 6,70 90,94 14,14" -draw "rectangle 6,70 90,82" \
    -stroke '#163A63' -strokewidth 4 -fill none -draw "roundrectangle 6,34 90,94 14,14" \
    -stroke white -strokewidth 5 -draw "line 22,62 70,62" -draw "line 38,62 48,50" -draw "line 48,50 58,50" \
    -draw "line 44,62 52,72" -draw "line 52,72 62,72" \
    -stroke none -fill white -draw "polygon 70,54 82,62 70,70" -draw "circle 60,50 60,55" -draw "rectangle 60,68 68,76"
# Removable media: a memory card.
draw 32 "$work/disk2.png" \
    -stroke none -fill '#37474F' -draw "polygon 30,10 98,10 112,24 112,118 16,118 16,24" \
    -fill '#FFC107' -draw "rectangle 34,18 42,40" -draw "rectangle 50,18 58,40" -draw "rectangle 66,18 74,40" -draw "rectangle 82,18 90,40" \
    -fill '#ECEFF1' -draw "roundrectangle 28,60 100,104 6,6" \
    -fill '#2F6FB5' -draw "rectangle 36,70 92,78" -fill '#90A4AE' -draw "rectangle 36,86 76,92"
convert "$work/disk0.png" "$work/disk1.png" "$work/disk2.png" "$work/disk3.png" +append +repage "PNG32:$out/DiskTypeIcon.png"

# ---- a lost partition, 32 px: a volume with a magnifier over it ----
draw 32 "$out/PartitionTypeIcon.png" \
    -stroke none -fill '#CFD8DC' -draw "roundrectangle 6,30 106,92 12,12" \
    -fill '#E8A33D' -draw "roundrectangle 6,30 106,52 12,12" -draw "rectangle 6,40 106,52" \
    -stroke '#263238' -strokewidth 4 -fill none -draw "roundrectangle 6,30 106,92 12,12" \
    -stroke none -fill '#455A64' -draw "roundrectangle 18,68 58,78 4,4" \
    -stroke '#263238' -strokewidth 12 -draw "line 96,96 118,118" \
    -stroke '#37474F' -strokewidth 8 -fill 'rgba(227,242,253,0.92)' -draw "circle 80,80 80,104"

# ---- a partition found by the full scan, 32 px: a volume with a check ----
draw 32 "$out/FullScanPartition.png" \
    -stroke none -fill '#CFD8DC' -draw "roundrectangle 6,30 106,92 12,12" \
    -fill '#2F6FB5' -draw "roundrectangle 6,30 106,52 12,12" -draw "rectangle 6,40 106,52" \
    -stroke '#263238' -strokewidth 4 -fill none -draw "roundrectangle 6,30 106,92 12,12" \
    -stroke none -fill '#455A64' -draw "roundrectangle 18,68 58,78 4,4" \
    -fill '#2E9E5B' -stroke white -strokewidth 5 -draw "circle 92,94 92,122" \
    -stroke white -strokewidth 8 -fill none -draw "polyline 78,94 88,104 106,84"

# ---- check boxes, 16 px: unchecked, checked, partly; then hovered ----
box() {  # OUTPUT BORDER FILL-TOP FILL-BOTTOM MARK(none|check|partly)
    local mark=()
    case $5 in
        check) mark=(-stroke '#1E5FA8' -strokewidth 9 -fill none -draw "polyline 15,33 27,45 49,19") ;;
        partly) mark=(-stroke none -fill '#2F6FB5' -draw "roundrectangle 16,16 48,48 4,4") ;;
    esac
    draw 16 "$1" \
        \( -size 52x52 "gradient:$3-$4" \) -geometry +6+6 -compose over -composite \
        \( -size 64x64 xc:none -fill white -draw "roundrectangle 6,6 57,57 8,8" \) -compose dst-in -composite \
        -compose over -stroke "$2" -strokewidth 4 -fill none -draw "roundrectangle 6,6 57,57 8,8" \
        "${mark[@]}"
}
box "$work/cb0.png" '#8A99A6' '#FFFFFF' '#EEF1F4' none
box "$work/cb1.png" '#5E7D9A' '#FFFFFF' '#EEF1F4' check
box "$work/cb2.png" '#5E7D9A' '#FFFFFF' '#EEF1F4' partly
box "$work/cb3.png" '#2F6FB5' '#F3F8FE' '#D9E8F8' none
box "$work/cb4.png" '#2F6FB5' '#F3F8FE' '#D9E8F8' check
box "$work/cb5.png" '#2F6FB5' '#F3F8FE' '#D9E8F8' partly
convert "$work"/cb{0,1,2,3,4,5}.png +append +repage "PNG32:$out/CheckBox.png"

# ---- group marks, 16 px: expanded, collapsed ----
draw 16 "$work/gm0.png" -stroke '#607D8B' -strokewidth 4 -fill '#F5F7F8' -draw "roundrectangle 6,6 57,57 10,10" \
    -stroke '#37474F' -strokewidth 7 -fill none -draw "polyline 19,26 32,39 45,26"
draw 16 "$work/gm1.png" -stroke '#607D8B' -strokewidth 4 -fill '#F5F7F8' -draw "roundrectangle 6,6 57,57 10,10" \
    -stroke '#37474F' -strokewidth 7 -fill none -draw "polyline 26,19 39,32 26,45"
convert "$work/gm0.png" "$work/gm1.png" +append +repage "PNG32:$out/GroupMarks.png"

# ---- state overlays, 16 px, drawn over an icon: lost folder, deleted, found by signature ----
draw 16 "$work/st0.png" -stroke white -strokewidth 4 -fill '#E8A33D' -draw "circle 46,46 46,64" \
    -stroke none -fill white -font DejaVu-Sans-Bold -pointsize 30 -gravity NorthWest -annotate +37+28 '?'
draw 16 "$work/st1.png" -stroke white -strokewidth 4 -fill '#D64545' -draw "circle 46,46 46,64" \
    -stroke white -strokewidth 6 -draw "line 38,38 54,54" -draw "line 54,38 38,54"
draw 16 "$work/st2.png" -stroke white -strokewidth 4 -fill '#2F6FB5' -draw "circle 46,46 46,64" \
    -stroke white -strokewidth 4 -fill none -draw "circle 43,43 43,51" -strokewidth 6 -draw "line 49,49 55,55"
convert "$work/st0.png" "$work/st1.png" "$work/st2.png" +append +repage "PNG32:$out/ADDITIVESTATE.PNG"

# ---- the lost-partition mode, 32 px, for a dark page header ----
draw 32 "$out/LostRecoverySmall.png" \
    -stroke none -fill '#ECEFF1' -draw "roundrectangle 4,30 104,92 12,12" \
    -fill '#E8A33D' -draw "roundrectangle 4,30 104,52 12,12" -draw "rectangle 4,40 104,52" \
    -fill '#607D8B' -draw "roundrectangle 16,68 56,78 4,4" \
    -stroke '#ECEFF1' -strokewidth 13 -draw "line 96,96 120,120" \
    -stroke '#ECEFF1' -strokewidth 8 -fill 'rgba(144,202,249,0.55)' -draw "circle 80,80 80,104"

# The points of a ring segment round the platter, ending in an arrow head,
# in the 4x space of a 256 px icon (centre 512,512).
recovery_arrow() {
    awk 'BEGIN {
        pi = atan2(0, -1); cx = 512; cy = 512; outer = 410; inner = 346; a0 = 190; a1 = 320
        for (a = a0; a <= a1; a += 5) printf "%.1f,%.1f ", cx + outer * cos(a * pi / 180), cy + outer * sin(a * pi / 180)
        t = a1 * pi / 180; dx = -sin(t); dy = cos(t)
        printf "%.1f,%.1f ", cx + 450 * cos(t), cy + 450 * sin(t)
        mid = (outer + inner) / 2
        printf "%.1f,%.1f ", cx + mid * cos(t) + 130 * dx, cy + mid * sin(t) + 130 * dy
        printf "%.1f,%.1f ", cx + 306 * cos(t), cy + 306 * sin(t)
        for (a = a1; a >= a0; a -= 5) printf "%.1f,%.1f ", cx + inner * cos(a * pi / 180), cy + inner * sin(a * pi / 180)
    }'
}

# ---- the application icon: a platter on a blue tile with a recovery arrow ----
app_icon() {  # SIZE OUTPUT
    draw "$1" "$2" \
        \( -size 920x920 gradient:'#3D84D0'-'#1B4F8A' \) -geometry +52+52 -compose over -composite \
        \( -size 1024x1024 xc:none -fill white -draw "roundrectangle 52,52 971,971 190,190" \) -compose dst-in -composite \
        -compose over \
        -stroke none -fill 'rgba(0,0,0,0.18)' -draw "circle 512,540 512,880" \
        -fill '#ECEFF1' -draw "circle 512,512 512,842" \
        -fill '#CFD8DC' -draw "circle 512,512 512,760" \
        -stroke '#B0BEC5' -strokewidth 10 -fill none -draw "circle 512,512 512,700" -draw "circle 512,512 512,630" \
        -stroke none -fill '#37474F' -draw "circle 512,512 512,580" -fill '#90A4AE' -draw "circle 512,512 512,540" \
        -stroke none -fill '#2E9E5B' -draw "polygon $(recovery_arrow)"
}
app_icon 256 "$out/korvix.png"
# The small size is the large one scaled, so both show the same picture.
convert "$out/korvix.png" -filter Lanczos -resize 48x48 "PNG32:$out/korvix48.png"

# The same picture as a scalable icon for the desktop's icon theme, and the
# theme's fixed sizes (48 and 256 are the ones above).
icons=$root/packaging/icons
mkdir -p "$icons"
convert "$out/korvix.png" -filter Lanczos -resize 128x128 "PNG32:$icons/korvix128.png"
cat > "$icons/korvix.svg" <<SVG
<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="1024" height="1024" viewBox="0 0 1024 1024">
  <defs>
    <linearGradient id="tile" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#3D84D0"/>
      <stop offset="1" stop-color="#1B4F8A"/>
    </linearGradient>
  </defs>
  <rect x="52" y="52" width="920" height="920" rx="190" fill="url(#tile)"/>
  <circle cx="512" cy="540" r="340" fill="#000000" fill-opacity="0.18"/>
  <circle cx="512" cy="512" r="330" fill="#ECEFF1"/>
  <circle cx="512" cy="512" r="248" fill="#CFD8DC"/>
  <circle cx="512" cy="512" r="188" fill="none" stroke="#B0BEC5" stroke-width="10"/>
  <circle cx="512" cy="512" r="118" fill="none" stroke="#B0BEC5" stroke-width="10"/>
  <circle cx="512" cy="512" r="68" fill="#37474F"/>
  <circle cx="512" cy="512" r="28" fill="#90A4AE"/>
  <polygon fill="#2E9E5B" points="$(recovery_arrow)"/>
</svg>
SVG
echo "icons written to $out"
