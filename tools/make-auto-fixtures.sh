#!/bin/bash
# make-auto-fixtures.sh DIR
#
# Disks for recover --auto, made with sfdisk, mkfs.fat, mtools and
# ImageMagick, written into DIR:
#   auto-undernew.img  a disk that held FAT16 "OLDF16" at 2048 (40960
#                      sectors) and FAT32 "OLDF32" at 43008 (163840
#                      sectors), each with files, then was repartitioned
#                      into one partition at 2048 to its end and formatted
#                      FAT32 "NEWF32" in place, with a few new files. The
#                      table lists only the new volume; the old FAT32 lies
#                      whole inside it.
#   auto-raw.img       a disk with no table and no file system: 12 JPEGs
#                      written onto it with dd, as a camera card's files
#                      stay after its file system is gone.
#   auto-files/NAME/   the files of each volume (new, old32) and the JPEGs
#                      (raw), to compare recovered files with.
. "$(dirname "$0")/lib/fixture-lib.sh"

dir=${1:?usage: make-auto-fixtures.sh DIR}
fixture_begin "$dir/auto-undernew.img"
t=$fixture_tmp
files=$t/files

# fat_tree IMAGE NAME SEED: folders and files with mtools into IMAGE (an
# mtools drive spec); files/NAME keeps them.
fat_tree() {
    local image=$1 name=$2 seed=$3
    local f=$files/$name
    mkdir -p "$f/DOCS" "$f/DATA"
    fixture_text "$f/README.TXT" 80 "$name readme"
    for i in 1 2 3 4 5 6 7 8 9 10; do fixture_text "$f/DOCS/NOTE$i.TXT" $((i * 20)) "$name note$i"; done
    for i in 1 2 3; do fixture_binary "$f/DATA/BLOB$i.BIN" $((i * 30000)) $((seed + i)); done
    mmd -i "$image" ::/DOCS ::/DATA
    mcopy -i "$image" "$f/README.TXT" ::/
    mcopy -i "$image" "$f"/DOCS/* ::/DOCS/
    mcopy -i "$image" "$f"/DATA/* ::/DATA/
}

# 1. Two old partitions under a new one.
truncate -s 110M "$t/undernew.img"
sfdisk -q --wipe never "$t/undernew.img" <<PARTS
label: dos
start=2048, size=40960, type=6
start=43008, size=163840, type=c
PARTS
mkfs.fat -F 16 -n OLDF16 --offset=2048 "$t/undernew.img" $((40960 / 2)) >/dev/null
fat_tree "$t/undernew.img@@$((2048 * 512))" old16 100
mkfs.fat -F 32 -s 1 -n OLDF32 --offset=43008 "$t/undernew.img" $((163840 / 2)) >/dev/null
fat_tree "$t/undernew.img@@$((43008 * 512))" old32 200
sfdisk -q --wipe never "$t/undernew.img" <<PARTS
label: dos
start=2048, type=c
PARTS
size=$(($(stat -c %s "$t/undernew.img") / 512 - 2048))
mkfs.fat -F 32 -s 1 -n NEWF32 --offset=2048 "$t/undernew.img" $((size / 2)) >/dev/null
f=$files/new
mkdir -p "$f"
fixture_text "$f/NEW.TXT" 40 "new volume"
mcopy -i "$t/undernew.img@@$((2048 * 512))" "$f/NEW.TXT" ::/

# 2. Carvable files only.
f=$files/raw
mkdir -p "$f"
truncate -s 20M "$t/raw.img"
for i in $(seq -w 1 12); do
    convert -size 160x120 -seed "$((300 + 10#$i))" plasma: -quality 85 "$f/PHOTO$i.JPG"
    dd if="$f/PHOTO$i.JPG" of="$t/raw.img" bs=512 seek=$((2048 + 10#$i * 1000)) conv=notrunc status=none
done

mv "$t/undernew.img" "$dir/auto-undernew.img"
mv "$t/raw.img" "$dir/auto-raw.img"
rm -rf "$dir/auto-files"
mv "$files" "$dir/auto-files"
