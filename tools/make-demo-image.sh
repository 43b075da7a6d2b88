#!/bin/bash
# make-demo-image.sh OUTPUT
#
# The demo disk: 112 MiB, MBR with two primary partitions.
#   1: sector 2048, 81920 sectors (40 MiB), type 0x0C, FAT32 "DEMOFAT32", 512-byte clusters
#   2: sector 83968, 122880 sectors (60 MiB), type 0x07, NTFS "DEMONTFS"
# Each holds a few folders and files; some files and one folder are deleted,
# as a user deletes them, so that the deleted entries stay on disk.
. "$(dirname "$0")/lib/fixture-lib.sh"

out=${1:?usage: make-demo-image.sh OUTPUT}
fixture_begin "$out"
t=$fixture_tmp

FAT_START=2048 FAT_SECTORS=81920
NTFS_START=83968 NTFS_SECTORS=122880

truncate -s 112M "$t/disk.img"
sfdisk -q "$t/disk.img" <<PARTS
label: dos
label-id: 0x4b525658
start=$FAT_START, size=$FAT_SECTORS, type=c
start=$NTFS_START, size=$NTFS_SECTORS, type=7
PARTS

# Contents shared by both volumes.
mkdir -p "$t/src"
fixture_text "$t/src/readme.txt" 20 "Korvix demo"
fixture_text "$t/src/report-2026.txt" 3000 "Quarterly report"
fixture_binary "$t/src/photo.jpg" 70000 7
fixture_binary "$t/src/holiday.png" 45000 11
fixture_text "$t/src/notes.txt" 400 "Notes"
fixture_text "$t/src/old-draft.txt" 800 "Draft"
fixture_binary "$t/src/trip.mov" 150000 13

# FAT32
truncate -s $((FAT_SECTORS * 512)) "$t/fat.img"
mkfs.fat -F 32 -s 1 -n DEMOFAT32 -h $FAT_START -i 4b525601 "$t/fat.img" >/dev/null
f="$t/fat.img"
mmd -i "$f" ::/Documents
mmd -i "$f" ::/Documents/Reports ::/Photos ::/Trash
mcopy -i "$f" "$t/src/readme.txt" ::/README.TXT
mcopy -i "$f" "$t/src/report-2026.txt" "::/Documents/Reports/Annual report 2026.txt"
mcopy -i "$f" "$t/src/notes.txt" ::/Documents/notes.txt
mcopy -i "$f" "$t/src/photo.jpg" "::/Photos/Summer photo.jpg"
mcopy -i "$f" "$t/src/holiday.png" ::/Photos/HOLIDAY.PNG
mcopy -i "$f" "$t/src/old-draft.txt" "::/Documents/old draft.txt"
mcopy -i "$f" "$t/src/trip.mov" ::/Trash/trip.mov
mcopy -i "$f" "$t/src/notes.txt" ::/Trash/todo.txt
mdel -i "$f" "::/Documents/old draft.txt"
mdeltree -i "$f" ::/Trash
fixture_place "$t/disk.img" "$f" $FAT_START

# NTFS
truncate -s $((NTFS_SECTORS * 512)) "$t/ntfs.img"
mkntfs -F -Q -q -L DEMONTFS -p $NTFS_START -H 255 -S 63 "$t/ntfs.img" 2>/dev/null
fixture_ntfs_mount "$t/ntfs.img"
m=$fixture_mount
mkdir -p "$m/Documents/Reports" "$m/Photos" "$m/Trash"
cp "$t/src/readme.txt" "$m/README.txt"
cp "$t/src/report-2026.txt" "$m/Documents/Reports/Annual report 2026.txt"
cp "$t/src/notes.txt" "$m/Documents/notes.txt"
cp "$t/src/photo.jpg" "$m/Photos/Summer photo.jpg"
cp "$t/src/holiday.png" "$m/Photos/holiday.png"
cp "$t/src/old-draft.txt" "$m/Documents/old draft.txt"
cp "$t/src/trip.mov" "$m/Trash/trip.mov"
cp "$t/src/notes.txt" "$m/Trash/todo.txt"
rm "$m/Documents/old draft.txt"
rm -r "$m/Trash"
fixture_ntfs_unmount
fixture_place "$t/disk.img" "$t/ntfs.img" $NTFS_START

mv "$t/disk.img" "$out"
