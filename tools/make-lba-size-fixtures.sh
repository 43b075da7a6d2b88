#!/bin/bash
# make-lba-size-fixtures.sh DIR
#
# Disk images whose tables count in 1024- or 2048-byte LBAs, as optical media
# and some USB bridges have them. The tables are written through a loop
# device made with losetup --sector-size N (run as root): the GPT by sgdisk,
# the MBR by sfdisk. Each disk holds a FAT16 volume "LBAFAT" (mkfs.fat,
# filled with mtools) and an NTFS volume "LBANTFS" (mkntfs, filled through
# ntfs-3g), both in 512-byte sectors, placed with dd at start x N bytes.
#   lba1024-gpt.img, lba2048-gpt.img  16 MiB GPT: basic data FAT16, then a
#                                     Linux filesystem entry holding NTFS
#   lba1024-mbr.img, lba2048-mbr.img  16 MiB MBR: type 0x0E FAT16, type 0x07 NTFS
#   lba.list      image<TAB>LBA size<TAB>start<TAB>sectors<TAB>fs<TAB>label<TAB>table type,
#                 starts and sizes in 512-byte sectors
#   lba.src/      notes.txt, the file each volume holds at its root
. "$(dirname "$0")/lib/fixture-lib.sh"

dir=${1:?usage: make-lba-size-fixtures.sh DIR}
fixture_begin "$dir/lba1024-gpt.img"
t=$fixture_tmp
loop=""
detach_loop() {
    # sgdisk's writes may still sit in the loop device's cache.
    if [ -n "$loop" ]; then blockdev --flushbufs "$loop" || true; losetup -d "$loop" || true; fi
    loop=""
}
trap 'detach_loop; fixture_cleanup' EXIT

mkdir -p "$t/lba.src"
fixture_text "$t/lba.src/notes.txt" 200 "Optical"

# put IMAGE LBA_SIZE START_LBA LBAS KIND: formats a 512-byte-sector volume of
# the partition's size, puts notes.txt in it and places it at START_LBA.
put() {
    local image=$1 size=$2 start=$3 lbas=$4 kind=$5
    rm -f "$t/part.img"
    truncate -s $((lbas * size)) "$t/part.img"
    if [ "$kind" = fat ]; then
        mkfs.fat -F 16 -S 512 -s 1 -n LBAFAT "$t/part.img" >/dev/null
        mcopy -i "$t/part.img" "$t/lba.src/notes.txt" ::/notes.txt
    else
        mkntfs -F -Q -q -s 512 -L LBANTFS "$t/part.img" >/dev/null 2>&1
        fixture_ntfs_mount "$t/part.img"
        cp "$t/lba.src/notes.txt" "$fixture_mount/notes.txt"
        fixture_ntfs_unmount
    fi
    dd if="$t/part.img" of="$image" bs="$size" seek="$start" conv=notrunc,sparse status=none
    rm -f "$t/part.img"
}

: > "$t/lba.list"
for size in 1024 2048; do
    # Both volumes 4 MiB, the first at 1 MiB.
    start1=$((1048576 / size)) lbas=$((4194304 / size)) start2=$((6291456 / size))
    per=$((size / 512))

    image=lba$size-gpt.img
    truncate -s 16M "$t/$image"
    loop=$(losetup -f --show --sector-size "$size" "$t/$image")
    sgdisk -n "1:$start1:+$lbas" -t 1:0700 -c 1:DATA \
              -n "2:$start2:+$lbas" -t 2:8300 -c 2:LINUX "$loop" >/dev/null
    sync
    detach_loop
    put "$t/$image" "$size" "$start1" "$lbas" fat
    put "$t/$image" "$size" "$start2" "$lbas" ntfs
    printf '%s\t%s\t%s\t%s\tFAT16\tLBAFAT\tEBD0A0A2-B9E5-4433-87C0-68B6B72699C7\n' \
        "$image" "$size" $((start1 * per)) $((lbas * per)) >> "$t/lba.list"
    printf '%s\t%s\t%s\t%s\tNTFS\tLBANTFS\t0FC63DAF-8483-4772-8E79-3D69D8477DE4\n' \
        "$image" "$size" $((start2 * per)) $((lbas * per)) >> "$t/lba.list"

    image=lba$size-mbr.img
    truncate -s 16M "$t/$image"
    loop=$(losetup -f --show --sector-size "$size" "$t/$image")
    sfdisk -q --no-reread --no-tell-kernel "$loop" >/dev/null <<PARTS
label: dos
start=$start1, size=$lbas, type=e
start=$start2, size=$lbas, type=7
PARTS
    sync
    detach_loop
    put "$t/$image" "$size" "$start1" "$lbas" fat
    put "$t/$image" "$size" "$start2" "$lbas" ntfs
    printf '%s\t%s\t%s\t%s\tFAT16\tLBAFAT\t0x0E\n' "$image" "$size" $((start1 * per)) $((lbas * per)) >> "$t/lba.list"
    printf '%s\t%s\t%s\t%s\tNTFS\tLBANTFS\t0x07\n' "$image" "$size" $((start2 * per)) $((lbas * per)) >> "$t/lba.list"
done

rm -rf "$dir/lba.src"
mv "$t/lba.src" "$dir/lba.src"
for f in lba.list lba1024-mbr.img lba2048-mbr.img lba2048-gpt.img lba1024-gpt.img; do
    mv "$t/$f" "$dir/$f"
done
