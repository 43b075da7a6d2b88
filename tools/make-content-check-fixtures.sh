#!/bin/bash
# make-content-check-fixtures.sh DIR
#
# A FAT16 volume for the content checks of the file browser, made with
# mkfs.fat and filled with mtools; the pictures are drawn by ImageMagick:
#   checks.img   photo.jpg    400 x 300 JPEG (a plasma fractal), intact
#                broken.jpg   another one, whose fourth cluster holds 2 KiB
#                             of another file's (pseudo-random) bytes
#                notes.txt    40 numbered lines (a type without a check)
#                Folder/inner.txt
#   checks-files/restart.jpg  640 x 480 JPEG with a restart marker every
#                             20 MCUs (jpegtran), for the JPEG check's
#                             restart order
# The one hand edit: broken.jpg's cluster is written over in the image, as
# when a newer file's data landed in it while the table still names it; no
# file-system tool leaves a volume that way on purpose.
. "$(dirname "$0")/lib/fixture-lib.sh"

dir=${1:?usage: make-content-check-fixtures.sh DIR}
fixture_begin "$dir/checks.img"
t=$fixture_tmp
f=$t/files
mkdir -p "$f/Folder"
convert -seed 7 -size 400x300 plasma:fractal -quality 92 "$f/photo.jpg"
convert -seed 11 -size 400x300 plasma:fractal -quality 92 "$f/broken.jpg"
fixture_text "$f/notes.txt" 40 notes
fixture_text "$f/Folder/inner.txt" 3 inner
fixture_binary "$t/foreign.bin" 2048 5
mkdir -p "$t/loose"
convert -seed 5 -size 640x480 plasma:fractal -quality 90 "$t/plain.jpg"
jpegtran -restart 20B -outfile "$t/loose/restart.jpg" "$t/plain.jpg"

mkfs.fat -F 16 -s 4 -S 512 -n CHECKS -C "$t/vol.img" $((16 * 1024)) >/dev/null
mcopy -i "$t/vol.img" "$f/photo.jpg" "$f/broken.jpg" "$f/notes.txt" ::
mmd -i "$t/vol.img" ::Folder
mcopy -i "$t/vol.img" "$f/Folder/inner.txt" ::Folder/

# A fresh volume stores each file in one run: find broken.jpg's bytes.
python3 - "$t/vol.img" "$f/broken.jpg" "$t/foreign.bin" <<'PY'
import sys
image, picture, foreign = sys.argv[1:]
data = open(image, 'rb').read()
body = open(picture, 'rb').read()
start = data.find(body)
if start < 0 or len(body) < 5 * 2048:
    sys.exit('broken.jpg is not stored in one run, or too small')
with open(image, 'r+b') as out:
    out.seek(start + 3 * 2048)
    out.write(open(foreign, 'rb').read())
PY
rm -rf "$dir/checks-files"
mv "$t/loose" "$dir/checks-files"
mv "$t/vol.img" "$dir/checks.img"
