#!/bin/bash
# make-partition-fixtures.sh DIR
#
# Disks for the partition table analysis, made with sfdisk, sgdisk and the
# mkfs tools, written into DIR:
#   parts-mbr.img    MBR: FAT16 "PRIMFAT16" and NTFS "PRIMNTFS" primaries, an
#                    extended partition with FAT12 "LOGFAT12", FAT32 "LOGFAT32"
#                    and exFAT "LOGEXFAT" logicals, and a type 0x85 entry (patched)
#   parts-gpt.img    GPT: EFI system (FAT32 "ESP"), basic data (NTFS "GPTDATA"),
#                    Linux data (FAT16 "LINUXFAT"), Linux swap (no file system)
#   parts-whole.img  FAT32 "WHOLEDISK" on the bare disk, no table
#   parts-loop.img   parts-mbr.img whose last EBR link points back to the first
#                    EBR (patched by hand: no tool writes a looping chain)
. "$(dirname "$0")/lib/fixture-lib.sh"

dir=${1:?usage: make-partition-fixtures.sh DIR}
fixture_begin "$dir/parts-mbr.img"
t=$fixture_tmp

# put IMAGE START SECTORS MKFS...: formats a partition image and places it.
put() {
    local image=$1 start=$2 sectors=$3
    shift 3
    truncate -s $((sectors * 512)) "$t/part.img"
    "$@" "$t/part.img" >/dev/null 2>&1
    fixture_place "$image" "$t/part.img" "$start"
    rm -f "$t/part.img"
}

# MBR with an extended chain. Starts as sfdisk places them (1 MiB aligned).
truncate -s 160M "$t/mbr.img"
sfdisk -q "$t/mbr.img" <<PARTS
label: dos
start=2048, size=32768, type=6
start=34816, size=16384, type=7
start=51200, size=229376, type=5
start=280576, size=20480, type=83
start=53248, size=8192, type=1
start=63488, size=83968, type=c
start=149504, size=16384, type=7
PARTS
put "$t/mbr.img" 2048 32768 mkfs.fat -F 16 -n PRIMFAT16
put "$t/mbr.img" 34816 16384 mkntfs -F -Q -q -L PRIMNTFS -p 34816 -H 255 -S 63
put "$t/mbr.img" 53248 8192 mkfs.fat -F 12 -n LOGFAT12
put "$t/mbr.img" 63488 83968 mkfs.fat -F 32 -s 1 -n LOGFAT32
put "$t/mbr.img" 149504 16384 mkfs.exfat -L LOGEXFAT
# sfdisk refuses a second extended-like entry: the fourth primary becomes
# type 0x85 by hand.
printf '\x85' | dd of="$t/mbr.img" bs=1 seek=$((446 + 3 * 16 + 4)) conv=notrunc status=none

# The chain with a link that comes back to the first EBR.
cp "$t/mbr.img" "$t/loop.img"
python3 - "$t/loop.img" <<'PY'
import struct, sys
path = sys.argv[1]
with open(path, 'r+b') as f:
    base = 51200
    ebr = base
    last = None
    while True:  # follow the links to the last EBR
        f.seek(ebr * 512)
        sector = f.read(512)
        link = struct.unpack_from('<BxxxBxxxII', sector, 462)
        if link[1] not in (5, 15):
            break
        last = ebr
        ebr = base + link[2]
    # The last EBR gets a second entry: a link back to relative start 0, the first EBR.
    f.seek(ebr * 512 + 462)
    f.write(struct.pack('<BBBBBBBBII', 0, 0, 0, 0, 5, 0, 0, 0, 0, 2048))
PY

# GPT.
truncate -s 96M "$t/gpt.img"
sgdisk -n 1:2048:+40M -t 1:EF00 -c 1:EFI -n 2:0:+16M -t 2:0700 -c 2:data -n 3:0:+16M -t 3:8300 -c 3:linux \
    -n 4:0:+4M -t 4:8200 -c 4:swap "$t/gpt.img" >/dev/null
put "$t/gpt.img" 2048 81920 mkfs.fat -F 32 -s 1 -n ESP
put "$t/gpt.img" 83968 32768 mkntfs -F -Q -q -L GPTDATA -p 83968 -H 255 -S 63
put "$t/gpt.img" 116736 32768 mkfs.fat -F 16 -n LINUXFAT

# A bare disk.
truncate -s 48M "$t/whole.img"
mkfs.fat -F 32 -s 1 -n WHOLEDISK "$t/whole.img" >/dev/null

mv "$t/gpt.img" "$dir/parts-gpt.img"
mv "$t/whole.img" "$dir/parts-whole.img"
mv "$t/loop.img" "$dir/parts-loop.img"
mv "$t/mbr.img" "$dir/parts-mbr.img"
