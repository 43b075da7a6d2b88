#!/bin/bash
# make-lost-fixtures.sh DIR
#
# Disks whose partition tables were lost, for the quick search, written into DIR:
#   lost-modern.img         sfdisk's default 1 MiB alignment: FAT32 "MODERNF32" and
#                           NTFS "MODERNNTFS" primaries, an extended partition with
#                           FAT16 "LOGF16" and NTFS "LOGNTFS" logicals; the MBR
#                           and every EBR zeroed
#   lost-modern-intact.img  the same disk before its tables were zeroed
#   lost-noboot.img         lost-modern.img with the NTFS primary's boot sector
#                           zeroed as well (only its backup is left)
#   lost-cyl.img            the same four volumes on cylinder boundaries (start 63,
#                           multiples of 16065, logicals a track after their EBR),
#                           "CYLF32", "CYLNTFS", "CYLF16", "CYLLOGNTFS"; tables zeroed
#   lost-small.img          FAT16 "SMALLF16" at 2048 and NTFS "SMALLNTFS" at 18432
#                           on a 20 MiB disk with no table, for the checker tests
#   lost-files/P/...        the files written into volume P (1-4) of lost-modern.img
#   lost-starts.txt         "start sectors fs label" of lost-modern.img's volumes
. "$(dirname "$0")/lib/fixture-lib.sh"

dir=${1:?usage: make-lost-fixtures.sh DIR}
fixture_begin "$dir/lost-modern.img"
t=$fixture_tmp

# Files for each volume: a text file, a binary one and one in a folder.
for p in 1 2 3 4; do
    mkdir -p "$t/files/$p/docs"
    fixture_text "$t/files/$p/readme.txt" $((200 * p)) "volume$p"
    fixture_binary "$t/files/$p/data.bin" $((40000 + 1234 * p)) $((77 + p))
    fixture_text "$t/files/$p/docs/notes.txt" 50 "notes$p"
done

# fat_volume IMAGE SECTORS MKFS-OPTIONS... -- P: formats and fills a FAT volume with mtools.
fat_volume() {
    local image=$1 sectors=$2 p=${!#}
    truncate -s $((sectors * 512)) "$image"
    mkfs.fat "${@:3:$#-4}" "$image" >/dev/null
    mcopy -i "$image" "$t/files/$p/readme.txt" "$t/files/$p/data.bin" ::/
    mmd -i "$image" ::/docs
    mcopy -i "$image" "$t/files/$p/docs/notes.txt" ::/docs/
}

# ntfs_volume IMAGE SECTORS START LABEL P: formats and fills an NTFS volume with ntfscp.
ntfs_volume() {
    local image=$1 sectors=$2 start=$3 label=$4 p=$5
    truncate -s $((sectors * 512)) "$image"
    mkntfs -F -Q -q -L "$label" -p "$start" -H 255 -S 63 "$image" 2>/dev/null
    ntfscp -q "$image" "$t/files/$p/readme.txt" /readme.txt
    ntfscp -q "$image" "$t/files/$p/data.bin" /data.bin
    # ntfscp makes no folders: the FAT volumes carry the nested file.
}

# layout IMAGE: "start size type" of every partition, logicals included.
layout() {
    sfdisk -d "$1" | sed -n 's/.*start= *\([0-9]*\), size= *\([0-9]*\), type=\([0-9a-f]*\).*/\1 \2 \3/p'
}

# build_disk IMAGE LABELS...: formats the partitions of IMAGE (type c FAT32,
# 7 NTFS, 6 FAT16; the extended entry is skipped) and fills volume P with files P.
build_disk() {
    local image=$1 p=0 start size type
    shift
    local labels=("$@")
    while read -r start size type; do
        [ "$type" = 5 ] && continue
        p=$((p + 1))
        case $type in
            c) fat_volume "$t/part.img" "$size" -F 32 -s 1 -n "${labels[p - 1]}" -- $p ;;
            6) fat_volume "$t/part.img" "$size" -F 16 -n "${labels[p - 1]}" -- $p ;;
            7) ntfs_volume "$t/part.img" "$size" "$start" "${labels[p - 1]}" $p ;;
        esac
        fixture_place "$image" "$t/part.img" "$start"
        rm -f "$t/part.img"
    done < <(layout "$image")
}

# zero_tables IMAGE: zeroes the MBR and every EBR of its chain, as a wiped table leaves them.
zero_tables() {
    python3 - "$1" <<'PY'
import struct, sys
with open(sys.argv[1], 'r+b') as f:
    f.seek(0)
    mbr = f.read(512)
    zero = [0]
    for i in range(4):
        kind, rel = struct.unpack_from('<4xB3xI', mbr, 446 + 16 * i)
        if kind in (5, 15):
            base = ebr = rel
            for _ in range(64):
                zero.append(ebr)
                f.seek(ebr * 512)
                link_kind, link_rel = struct.unpack_from('<4xB3xI', f.read(512), 462)
                if link_kind not in (5, 15) or link_rel == 0:
                    break
                ebr = base + link_rel
    for s in zero:
        f.seek(s * 512)
        f.write(bytes(512))
PY
}

# The modern disk: what sfdisk does by default.
truncate -s 200M "$t/modern.img"
sfdisk -q "$t/modern.img" <<PARTS
label: dos
size=64MiB, type=c
size=32MiB, type=7
type=5
size=32MiB, type=6
size=32MiB, type=7
PARTS
build_disk "$t/modern.img" MODERNF32 MODERNNTFS LOGF16 LOGNTFS
layout "$t/modern.img" | awk '$3 != 5' > "$t/starts.txt"
cp --sparse=always "$t/modern.img" "$t/intact.img"
zero_tables "$t/modern.img"
cp --sparse=always "$t/modern.img" "$t/noboot.img"
ntfs_start=$(awk '$3 == 7 { print $1; exit }' "$t/starts.txt")
dd if=/dev/zero of="$t/noboot.img" bs=512 seek="$ntfs_start" count=1 conv=notrunc status=none

# The cylinder disk: 255 heads of 63 sectors, 16065 sectors a cylinder.
c=16065
truncate -s $((22 * c * 512)) "$t/cyl.img"
sfdisk -q "$t/cyl.img" <<PARTS
label: dos
start=63, size=$((9 * c - 63)), type=c
start=$((9 * c)), size=$((4 * c)), type=7
start=$((13 * c)), size=$((9 * c)), type=5
start=$((13 * c + 63)), size=$((4 * c - 63)), type=6
start=$((17 * c + 63)), size=$((4 * c - 63)), type=7
PARTS
build_disk "$t/cyl.img" CYLF32 CYLNTFS CYLF16 CYLLOGNTFS
zero_tables "$t/cyl.img"

# The small disk for the checkers: two volumes, no table at all.
truncate -s 20M "$t/small.img"
fat_volume "$t/part.img" 16384 -F 16 -s 1 -n SMALLF16 -- 3
fixture_place "$t/small.img" "$t/part.img" 2048
ntfs_volume "$t/part.img" 16384 18432 SMALLNTFS 4
fixture_place "$t/small.img" "$t/part.img" 18432
rm -f "$t/part.img"

# Labels to the start list, in volume order.
paste -d' ' "$t/starts.txt" <(printf '%s\n' MODERNF32 MODERNNTFS LOGF16 LOGNTFS) > "$t/starts-labelled.txt"

rm -rf "$dir/lost-files"
mv "$t/files" "$dir/lost-files"
mv "$t/starts-labelled.txt" "$dir/lost-starts.txt"
mv "$t/intact.img" "$dir/lost-modern-intact.img"
mv "$t/noboot.img" "$dir/lost-noboot.img"
mv "$t/cyl.img" "$dir/lost-cyl.img"
mv "$t/small.img" "$dir/lost-small.img"
mv "$t/modern.img" "$dir/lost-modern.img"
