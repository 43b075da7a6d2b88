#!/bin/bash
# make-fullscan-fixtures.sh DIR
#
# Disks for the full scan, made with sfdisk, mkntfs + ntfs-3g, mkfs.fat +
# mtools, then damaged as users damage disks, written into DIR:
#   fullscan-noboot.img   NTFS "NOBOOTNTFS" at 2048 (131072 sectors, 4 KiB
#                         clusters) with folders and files, two of them
#                         deleted, then its boot sector and backup boot
#                         sector zeroed; a FAT16 "AFTERF16" right behind it.
#                         The table is intact.
#   fullscan-wiped.img    FAT32 "WIPEDF32" at 2048 (131072 sectors) and NTFS
#                         "WIPEDNTFS" at 133120 (98304 sectors) with files;
#                         the MBR, both FAT32 boot sectors and both NTFS boot
#                         sectors zeroed.
#   fullscan-fat2ntfs.img FAT32 "OLDFAT32" at 2048 (131072 sectors) with
#                         folders and files, quick-formatted with mkntfs as
#                         "NEWNTFS" (the table says NTFS).
#   fullscan-ntfs2fat.img NTFS "OLDNTFS" at 2048 (278528 sectors, 4 KiB
#                         clusters) that held 600 small files before the
#                         folders and files that matter (so that their records
#                         lie past the FAT area of the new volume), some
#                         deleted, reformatted with mkfs.fat -F 32 as "NEWFAT32".
#   fullscan-files/NAME/  the live files of each damaged volume, by path,
#                         to compare recovered files with.
#   fullscan-deleted/NAME/ the deleted files of each volume, by path.
. "$(dirname "$0")/lib/fixture-lib.sh"

dir=${1:?usage: make-fullscan-fixtures.sh DIR}
fixture_begin "$dir/fullscan-noboot.img"
t=$fixture_tmp
mkdir -p "$t/files" "$t/deleted"

# ntfs_fill IMAGE NAME [FILLERS]: mounts IMAGE, writes FILLERS small files
# first, then folders and files, deletes some; files/NAME and deleted/NAME
# keep what was written.
ntfs_fill() {
    local image=$1 name=$2 fillers=${3:-0}
    local f=$t/files/$name d=$t/deleted/$name
    mkdir -p "$f/Docs/Reports" "$f/Photos" "$f/Many" "$d/Docs"
    fixture_text "$f/readme.txt" 120 "$name readme"
    fixture_binary "$f/Docs/Reports/q1.bin" 70000 11
    fixture_text "$f/Docs/notes.txt" 400 "$name notes"
    fixture_binary "$f/Photos/pic.jpg" 150000 12
    for i in $(seq 1 40); do fixture_text "$f/Many/item$i.txt" $((i * 3)) "item$i"; done
    # Folders large enough for index blocks of their own, as on a used volume.
    for a in 1 2 3 4 5 6; do
        mkdir -p "$f/Albums/A$a"
        for i in $(seq 1 30); do fixture_text "$f/Albums/A$a/track$i.txt" 2 "album$a track$i"; done
    done
    fixture_binary "$d/Docs/gone.bin" 30000 13
    fixture_text "$d/gone.txt" 200 "$name gone"
    fixture_ntfs_mount "$image"
    if [ "$fillers" -gt 0 ]; then
        mkdir "$fixture_mount/Filler"
        for i in $(seq 1 "$fillers"); do echo "filler $i" > "$fixture_mount/Filler/f$i.txt"; done
    fi
    cp -r "$f/." "$fixture_mount/"
    cp -r "$d/." "$fixture_mount/"
    fixture_ntfs_unmount
    fixture_ntfs_mount "$image"
    rm "$fixture_mount/Docs/gone.bin" "$fixture_mount/gone.txt"
    if [ "$fillers" -gt 0 ]; then rm -r "$fixture_mount/Filler"; fi
    fixture_ntfs_unmount
}

# fat_fill IMAGE NAME: folders and files with mtools; files/NAME keeps them.
fat_fill() {
    local image=$1 name=$2
    local f=$t/files/$name
    mkdir -p "$f/DOCS/REPORTS" "$f/PHOTOS"
    fixture_text "$f/README.TXT" 150 "$name readme"
    fixture_binary "$f/DOCS/REPORTS/Q2.BIN" 90000 21
    fixture_text "$f/DOCS/NOTES.TXT" 300 "$name notes"
    fixture_binary "$f/PHOTOS/PIC.JPG" 120000 22
    mmd -i "$image" ::/DOCS ::/DOCS/REPORTS ::/PHOTOS
    mcopy -i "$image" "$f/README.TXT" ::/
    mcopy -i "$image" "$f/DOCS/NOTES.TXT" ::/DOCS/
    mcopy -i "$image" "$f/DOCS/REPORTS/Q2.BIN" ::/DOCS/REPORTS/
    mcopy -i "$image" "$f/PHOTOS/PIC.JPG" ::/PHOTOS/
}

# zero IMAGE SECTOR...: zeroes single sectors.
zero() {
    local image=$1
    shift
    for s in "$@"; do dd if=/dev/zero of="$image" bs=512 seek="$s" count=1 conv=notrunc status=none; done
}

# ntfs_total IMAGE START: the total sectors of the NTFS boot sector at START.
ntfs_total() {
    python3 -c 'import struct,sys; f=open(sys.argv[1],"rb"); f.seek(int(sys.argv[2])*512+0x28); print(struct.unpack("<Q", f.read(8))[0])' "$1" "$2"
}

# 1. NTFS without either boot sector, a FAT16 behind it.
truncate -s 96M "$t/noboot.img"
sfdisk -q "$t/noboot.img" <<PARTS
label: dos
start=2048, size=131072, type=7
start=133120, size=32768, type=6
PARTS
truncate -s $((131072 * 512)) "$t/part.img"
mkntfs -F -Q -q -c 4096 -L NOBOOTNTFS -p 2048 -H 255 -S 63 "$t/part.img" 2>/dev/null
ntfs_fill "$t/part.img" noboot
fixture_place "$t/noboot.img" "$t/part.img" 2048
rm "$t/part.img"
truncate -s $((32768 * 512)) "$t/part.img"
mkfs.fat -F 16 -n AFTERF16 "$t/part.img" >/dev/null
mcopy -i "$t/part.img" "$t/files/noboot/readme.txt" ::/OTHER.TXT
fixture_place "$t/noboot.img" "$t/part.img" 133120
rm "$t/part.img"
total=$(ntfs_total "$t/noboot.img" 2048)
zero "$t/noboot.img" 2048 $((2048 + total))

# 2. Table and every boot sector gone.
truncate -s 128M "$t/wiped.img"
sfdisk -q "$t/wiped.img" <<PARTS
label: dos
start=2048, size=131072, type=c
start=133120, size=98304, type=7
PARTS
truncate -s $((131072 * 512)) "$t/part.img"
mkfs.fat -F 32 -s 1 -n WIPEDF32 "$t/part.img" >/dev/null
fat_fill "$t/part.img" wiped-fat
fixture_place "$t/wiped.img" "$t/part.img" 2048
rm "$t/part.img"
truncate -s $((98304 * 512)) "$t/part.img"
mkntfs -F -Q -q -c 4096 -L WIPEDNTFS -p 133120 -H 255 -S 63 "$t/part.img" 2>/dev/null
ntfs_fill "$t/part.img" wiped-ntfs
fixture_place "$t/wiped.img" "$t/part.img" 133120
rm "$t/part.img"
total=$(ntfs_total "$t/wiped.img" 133120)
zero "$t/wiped.img" 0 2048 $((2048 + 6)) 133120 $((133120 + total))

# 3. FAT32 quick-formatted as NTFS.
truncate -s 80M "$t/fat2ntfs.img"
sfdisk -q "$t/fat2ntfs.img" <<PARTS
label: dos
start=2048, size=131072, type=7
PARTS
truncate -s $((131072 * 512)) "$t/part.img"
mkfs.fat -F 32 -s 1 -n OLDFAT32 "$t/part.img" >/dev/null
fat_fill "$t/part.img" fat2ntfs
mkntfs -F -Q -q -c 4096 -L NEWNTFS -p 2048 -H 255 -S 63 "$t/part.img" 2>/dev/null
fixture_place "$t/fat2ntfs.img" "$t/part.img" 2048
rm "$t/part.img"

# 4. NTFS with files, some deleted, reformatted as FAT32.
truncate -s 160M "$t/ntfs2fat.img"
sfdisk -q "$t/ntfs2fat.img" <<PARTS
label: dos
start=2048, size=278528, type=c
PARTS
truncate -s $((278528 * 512)) "$t/part.img"
mkntfs -F -Q -q -c 4096 -L OLDNTFS -p 2048 -H 255 -S 63 "$t/part.img" 2>/dev/null
ntfs_fill "$t/part.img" ntfs2fat 600
mkfs.fat -F 32 -s 4 -n NEWFAT32 "$t/part.img" >/dev/null
fixture_place "$t/ntfs2fat.img" "$t/part.img" 2048
rm "$t/part.img"

for name in noboot wiped fat2ntfs ntfs2fat; do mv "$t/$name.img" "$dir/fullscan-$name.img"; done
rm -rf "$dir/fullscan-files" "$dir/fullscan-deleted"
mv "$t/files" "$dir/fullscan-files"
mv "$t/deleted" "$dir/fullscan-deleted"
