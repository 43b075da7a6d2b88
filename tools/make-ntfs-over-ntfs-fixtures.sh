#!/bin/bash
# make-ntfs-over-ntfs-fixtures.sh DIR
#
# An NTFS formatted over by another NTFS with a smaller cluster size, made
# with sfdisk, mkntfs and ntfs-3g, written into DIR:
#   ntfs-overntfs.img    one partition at 2048 (131072 sectors). It held
#                        NTFS "OLDNTFS" (4 KiB clusters) with folders and
#                        files; it was then quick-formatted in place as NTFS
#                        "NEWNTFS" (1 KiB clusters), which keeps the old
#                        data, and given a few new files. The table lists
#                        the new volume only.
#   ntfs-overntfs-files/old/  the old volume's files, by path.
#   ntfs-overntfs-files/new/  the new volume's files, by path.
. "$(dirname "$0")/lib/fixture-lib.sh"

dir=${1:?usage: make-ntfs-over-ntfs-fixtures.sh DIR}
fixture_begin "$dir/ntfs-overntfs.img"
t=$fixture_tmp
files=$t/files
start=2048
sectors=131072

truncate -s 80M "$t/disk.img"
sfdisk -q "$t/disk.img" <<PARTS
label: dos
start=$start, size=$sectors, type=7
PARTS
truncate -s $((sectors * 512)) "$t/part.img"

# The old volume: 300 small files first, so that the records of the files
# that matter lie past the new volume's first $MFT records.
mkntfs -F -Q -q -c 4096 -L OLDNTFS -p $start -H 255 -S 63 "$t/part.img" 2>/dev/null
f=$files/old
mkdir -p "$f/Docs/Reports" "$f/Photos" "$f/Music"
fixture_text "$f/readme.txt" 150 "old readme"
fixture_text "$f/Docs/notes.txt" 600 "old notes"
fixture_binary "$f/Docs/Reports/q1.bin" 90000 31
fixture_binary "$f/Docs/Reports/q2.bin" 50000 32
fixture_binary "$f/Photos/beach.jpg" 200000 33
fixture_binary "$f/Photos/hill.jpg" 130000 34
for i in $(seq 1 12); do fixture_text "$f/Music/track$i.txt" $((i * 40)) "old track$i"; done
fixture_ntfs_mount "$t/part.img"
mkdir "$fixture_mount/Filler"
for i in $(seq 1 300); do echo "filler $i" > "$fixture_mount/Filler/f$i.txt"; done
cp -r "$f/." "$fixture_mount/"
fixture_ntfs_unmount
fixture_ntfs_mount "$t/part.img"
rm -r "$fixture_mount/Filler"
fixture_ntfs_unmount

# The new volume over it, quick-formatted: the old data stays where the
# new volume has not written.
mkntfs -F -Q -q -c 1024 -L NEWNTFS -p $start -H 255 -S 63 "$t/part.img" 2>/dev/null
f=$files/new
mkdir -p "$f/Fresh"
fixture_text "$f/new.txt" 60 "new volume"
fixture_text "$f/Fresh/list.txt" 200 "new list"
fixture_binary "$f/Fresh/data.bin" 40000 41
fixture_ntfs_mount "$t/part.img"
cp -r "$f/." "$fixture_mount/"
fixture_ntfs_unmount

fixture_place "$t/disk.img" "$t/part.img" $start
rm "$t/part.img"
mv "$t/disk.img" "$dir/ntfs-overntfs.img"
rm -rf "$dir/ntfs-overntfs-files"
mv "$files" "$dir/ntfs-overntfs-files"
