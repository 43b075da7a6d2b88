#!/bin/bash
# make-fat32-scan-fixtures.sh DIR
#
# FAT32 disks for the full scan, made with sfdisk, mkfs.fat, mtools and
# ImageMagick, written into DIR:
#   fat32-jpegs.img    an intact FAT32 "JPEGS" at 2048 (163840 sectors,
#                      512-byte clusters) of 40 JPEGs in DCIM and a note in
#                      NOTES: IMG021 starts exactly
#                      65536 sectors after IMG001, as on any volume of many
#                      photos, with a filler between them.
#   fat32-noboot.img   two FAT32 volumes whose boot sectors, backup boot
#                      sectors and FSInfo sectors are zeroed, and the MBR too;
#                      both FATs survive. "NOBOOT1" at 2048 (163840 sectors,
#                      512-byte clusters) holds 5 000 files in three levels
#                      of folders; "NOBOOT8" at 165888 (540672 sectors,
#                      4 KiB clusters) holds files made fragmented by
#                      deleting files between them before a large copy, and
#                      a second folder.
#   fat32-nofat.img    fat32-jpegs.img with the volume's boot sectors and
#                      both FATs zeroed: only its folders and data are left.
#   fat32-files/NAME/  the live files of each volume, by path.
. "$(dirname "$0")/lib/fixture-lib.sh"

dir=${1:?usage: make-fat32-scan-fixtures.sh DIR}
fixture_begin "$dir/fat32-jpegs.img"
t=$fixture_tmp
files=$t/files
mkdir -p "$files"

# 1. An intact FAT32 of photos.
f=$files/jpegs/DCIM
mkdir -p "$f"
for i in $(seq -w 1 40); do
    convert -size 96x72 -seed "$i" plasma: -quality 90 "$f/IMG0$i.JPG"
done
truncate -s 100M "$t/jpegs.img"
sfdisk -q "$t/jpegs.img" <<PARTS
label: dos
start=2048, size=163840, type=c
PARTS
truncate -s $((163840 * 512)) "$t/part.img"
mkfs.fat -F 32 -s 1 -n JPEGS "$t/part.img" >/dev/null
mmd -i "$t/part.img" ::/DCIM
for i in $(seq -w 1 20); do mcopy -i "$t/part.img" "$f/IMG0$i.JPG" ::/DCIM/; done
# The filler ends where IMG021 lies 65536 clusters after IMG001 (the root
# folder took a cluster of its own among the photos).
first=$(mshowfat -i "$t/part.img" ::/DCIM/IMG001.JPG | sed -n 's/.*<\([0-9]*\)-.*/\1/p')
next=$(($(mshowfat -i "$t/part.img" ::/DCIM/IMG020.JPG | sed -n 's/.*-\([0-9]*\)>.*/\1/p') + 1))
head -c $(((first + 65536 - next) * 512)) /dev/zero > "$t/filler"
fixture_text "$t/filler.head" 20 "filler"
dd if="$t/filler.head" of="$t/filler" conv=notrunc status=none
cp "$t/filler" "$f/FILLER.DAT"
mcopy -i "$t/part.img" "$f/FILLER.DAT" ::/DCIM/
for i in $(seq -w 21 40); do mcopy -i "$t/part.img" "$f/IMG0$i.JPG" ::/DCIM/; done
mkdir -p "$files/jpegs/NOTES"
fixture_text "$files/jpegs/NOTES/TRIP.TXT" 50 "trip"
mmd -i "$t/part.img" ::/NOTES
mcopy -i "$t/part.img" "$files/jpegs/NOTES/TRIP.TXT" ::/NOTES/
fixture_place "$t/jpegs.img" "$t/part.img" 2048
# The same disk with everything before the data area of the volume zeroed.
fat_sectors=$(od -An -tu4 -j36 -N4 "$t/part.img" | tr -d ' ')
cp --sparse=always "$t/jpegs.img" "$t/nofat.img"
dd if=/dev/zero of="$t/nofat.img" bs=512 seek=2048 count=$((32 + 2 * fat_sectors)) conv=notrunc status=none
rm "$t/part.img" "$t/filler" "$t/filler.head"

# 2. Two FAT32 volumes that lost their boot sectors.
truncate -s 360M "$t/noboot.img"
sfdisk -q "$t/noboot.img" <<PARTS
label: dos
start=2048, size=163840, type=c
start=165888, size=540672, type=c
PARTS
# 5 000 small files, 20 folders of 10 folders of 25 files.
f=$files/noboot1
for a in $(seq 1 20); do
    for b in $(seq 1 10); do
        mkdir -p "$f/DIR$a/SUB$b"
        for c in $(seq 1 25); do printf 'file %d/%d/%d\r\n' "$a" "$b" "$c" > "$f/DIR$a/SUB$b/F$c.TXT"; done
    done
done
fixture_text "$f/README.TXT" 100 "noboot1 readme"
truncate -s $((163840 * 512)) "$t/part.img"
mkfs.fat -F 32 -s 1 -n NOBOOT1 "$t/part.img" >/dev/null
mcopy -s -i "$t/part.img" "$f/README.TXT" "$f"/DIR* ::/
fixture_place "$t/noboot.img" "$t/part.img" 2048
rm "$t/part.img"

# Fragmented files: the gaps left by deleted files take the big files.
f=$files/noboot8
mkdir -p "$f/DATA" "$t/gone"
truncate -s $((540672 * 512)) "$t/part.img"
mkfs.fat -F 32 -s 8 -n NOBOOT8 "$t/part.img" >/dev/null
mmd -i "$t/part.img" ::/DATA
for i in 1 2 3 4 5 6 7 8; do
    if [ $((i % 2)) -eq 0 ]; then
        fixture_binary "$t/gone/GAP$i.BIN" 40000 $((70 + i))
        mcopy -i "$t/part.img" "$t/gone/GAP$i.BIN" ::/DATA/
    else
        fixture_text "$f/DATA/KEEP$i.TXT" 600 "keep$i"
        mcopy -i "$t/part.img" "$f/DATA/KEEP$i.TXT" ::/DATA/
    fi
done
for i in 2 4 6 8; do mdel -i "$t/part.img" "::/DATA/GAP$i.BIN"; done
fixture_binary "$f/DATA/BIG1.BIN" 150000 91
fixture_text "$f/DATA/BIG2.TXT" 4000 "big2"
mcopy -i "$t/part.img" "$f/DATA/BIG1.BIN" "$f/DATA/BIG2.TXT" ::/DATA/
mkdir -p "$f/DOCS"
fixture_text "$f/DOCS/NOTES.TXT" 300 "noboot8 notes"
mmd -i "$t/part.img" ::/DOCS
mcopy -i "$t/part.img" "$f/DOCS/NOTES.TXT" ::/DOCS/
fixture_place "$t/noboot.img" "$t/part.img" 165888
rm "$t/part.img"
# The damage: the MBR, and each volume's boot, FSInfo and backup sectors.
for p in 2048 165888; do
    for s in 0 1 2 6 7 8; do dd if=/dev/zero of="$t/noboot.img" bs=512 seek=$((p + s)) count=1 conv=notrunc status=none; done
done
dd if=/dev/zero of="$t/noboot.img" bs=512 count=1 conv=notrunc status=none

mv "$t/jpegs.img" "$dir/fat32-jpegs.img"
mv "$t/noboot.img" "$dir/fat32-noboot.img"
mv "$t/nofat.img" "$dir/fat32-nofat.img"
rm -rf "$dir/fat32-files"
mv "$files" "$dir/fat32-files"
