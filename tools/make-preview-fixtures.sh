#!/bin/bash
# make-preview-fixtures.sh DIR
#
# A FAT16 volume for the preview and thumbnail tests, made with mkfs.fat and
# filled with mtools; the pictures are drawn by ImageMagick:
#   preview.img   GBK.TXT      "AB", a GBK character whose second byte is
#                              0x0A (0xB0 0x0A), "CD", CR LF, "EF", LF
#                 TWENTY.BIN   the 20 bytes 0x00..0x13
#                 photo.jpg    320 x 200 JPEG (a gradient)
#                 logo.png     48 x 24 PNG with transparency
#                 scan.tif     64 x 64 TIFF
#                 notes.txt    40 numbered lines
#                 large.bin    6 MiB of pseudo-random bytes (to abort)
#                 Folder/inner.txt
#                 Photos/      pictures of ImageMagick's built-in images
#                              (rose, wizard, logo, granite, a plasma
#                              fractal, a checkerboard) as JPEG, PNG, GIF
#                              and TIFF, for the thumbnails
#   preview.files/  the same files, as written
#
# make-preview-fixtures.sh --bench OUTPUT
#
# A FAT32 volume holding 500 pictures in Pictures/ (250 JPEG of 640 x 480,
# 250 PNG of 320 x 240, each a different gradient), for the thumbnail
# benchmark and the screenshots.
. "$(dirname "$0")/lib/fixture-lib.sh"

if [ "${1:-}" = --bench ]; then
    out=${2:?usage: make-preview-fixtures.sh --bench OUTPUT}
    fixture_begin "$out"
    t=$fixture_tmp
    mkdir -p "$t/pics"
    # One ImageMagick run per format: each frame becomes its own file.
    jpeg=() png=()
    for i in $(seq 0 249); do
        jpeg+=("gradient:rgb($((i % 256)),$(((i * 7) % 256)),200)-rgb(20,$(((i * 3) % 256)),$((255 - i % 256)))")
        png+=("gradient:rgb(250,$((i % 256)),$(((i * 5) % 256)))-rgb($(((i * 11) % 256)),40,90)")
    done
    convert -size 640x480 "${jpeg[@]}" -quality 85 +adjoin "$t/pics/IMG_%04d.jpg"
    convert -size 320x240 "${png[@]}" -depth 8 +adjoin "$t/pics/shot_%04d.png"
    mkfs.fat -F 32 -s 1 -n PICTURES -C "$t/vol.img" $((200 * 1024)) >/dev/null
    mmd -i "$t/vol.img" ::Pictures
    mcopy -i "$t/vol.img" "$t"/pics/* ::Pictures/
    mv "$t/vol.img" "$out"
    exit 0
fi

dir=${1:?usage: make-preview-fixtures.sh DIR}
fixture_begin "$dir/preview.img"
t=$fixture_tmp
f=$t/files
mkdir -p "$f/Folder"
printf 'AB\xb0\x0aCD\r\nEF\n' > "$f/GBK.TXT"
printf '\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13' > "$f/TWENTY.BIN"
convert -size 320x200 gradient:navy-gold "$f/photo.jpg"
convert -size 48x24 xc:none -fill red -draw "circle 12,12 12,2" "$f/logo.png"
convert -size 64x64 gradient:white-darkgreen "$f/scan.tif"
fixture_text "$f/notes.txt" 40 notes
fixture_binary "$f/large.bin" $((6 * 1024 * 1024)) 7
fixture_text "$f/Folder/inner.txt" 3 inner
mkdir -p "$f/Photos"
convert rose: -resize 300% "$f/Photos/rose.jpg"
convert wizard: "$f/Photos/wizard.png"
convert logo: -resize 50% "$f/Photos/logo.gif"
convert granite: -resize 400% "$f/Photos/granite.png"
convert -seed 26 -size 400x300 plasma:fractal "$f/Photos/plasma.jpg"
convert -size 240x160 pattern:checkerboard "$f/Photos/checker.tif"

mkfs.fat -F 16 -s 4 -n PREVIEW -C "$t/vol.img" $((32 * 1024)) >/dev/null
mcopy -i "$t/vol.img" "$f/GBK.TXT" "$f/TWENTY.BIN" "$f/photo.jpg" "$f/logo.png" "$f/scan.tif" "$f/notes.txt" \
    "$f/large.bin" ::
mmd -i "$t/vol.img" ::Folder
mcopy -i "$t/vol.img" "$f/Folder/inner.txt" ::Folder/
mmd -i "$t/vol.img" ::Photos
mcopy -i "$t/vol.img" "$f"/Photos/* ::Photos/
rm -rf "$dir/preview.files"
mv "$f" "$dir/preview.files"
mv "$t/vol.img" "$dir/preview.img"
