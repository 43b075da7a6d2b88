#!/bin/bash
# make-4kn-disk-fixtures.sh DIR
#
# Disk images laid out in 4096-byte LBAs, as 4K-native disks hold them. The
# tables are written by sfdisk on a loop device made with
# losetup --sector-size 4096 (run as root), so every start, size and the GPT
# header's place count 4096-byte blocks; the file systems inside are made
# with 4096-byte sectors too (mkfs.fat -S 4096, mkntfs -s 4096) and placed
# with dd at start x 4096 bytes.
#   disk4k-gpt.img  48 MiB GPT: basic data FAT16 "GPT4KFAT" at LBA 256
#                   (32 MiB), basic data NTFS "GPT4KNTFS" at LBA 8448 (8 MiB)
#   disk4k-mbr.img  48 MiB MBR: FAT16 "MBR4KFAT" primary at LBA 256 (32 MiB),
#                   an extended partition whose logical FAT12 "LOG4KFAT"
#                   (4 MiB) lies behind an EBR in 4096-byte LBAs
#   disk4k-chs.img  24 MiB MBR: FAT16 "CHS4KFAT" at LBA 63, one track in as
#                   old partitioners placed the first partition, not 1 MiB
#                   aligned (for the quick search once the table is gone)
#   disk4k.list     image<TAB>start<TAB>sectors<TAB>fs<TAB>label per partition,
#                   in 512-byte sectors
#   disk4k.files    image<TAB>volume<TAB>path<TAB>source: the files each
#                   partition holds (copied in with mcopy or through ntfs-3g)
#   disk4k.src/     those files' bytes
. "$(dirname "$0")/lib/fixture-lib.sh"

dir=${1:?usage: make-4kn-disk-fixtures.sh DIR}
fixture_begin "$dir/disk4k-gpt.img"
t=$fixture_tmp
loop=""
detach_loop() {
    if [ -n "$loop" ]; then losetup -d "$loop" || true; fi
    loop=""
}
trap 'detach_loop; fixture_cleanup' EXIT

# table IMAGE: sfdisk reads the layout from standard input and writes it
# through a 4096-byte loop device.
table() {
    loop=$(losetup -f --show --sector-size 4096 "$1")
    sfdisk -q --no-reread --no-tell-kernel "$loop" >/dev/null
    sync
    detach_loop
}

src=$t/disk4k.src
mkdir -p "$src"
fixture_binary "$src/photo.jpg" 70000 41
fixture_text "$src/notes.txt" 300 "4K native"
fixture_binary "$src/big.bin" 300000 43

# fill_fat PART: two files and a folder, with mtools.
fill_fat() {
    mmd -i "$1" ::/Photos
    mcopy -i "$1" "$src/photo.jpg" "::/Photos/Summer photo.jpg"
    mcopy -i "$1" "$src/notes.txt" ::/notes.txt
}
# fill_ntfs PART: the same through an ntfs-3g mount, and a non-resident big file.
fill_ntfs() {
    fixture_ntfs_mount "$1"
    mkdir -p "$fixture_mount/Photos"
    cp "$src/photo.jpg" "$fixture_mount/Photos/Summer photo.jpg"
    cp "$src/notes.txt" "$src/big.bin" "$fixture_mount/"
    fixture_ntfs_unmount
}

# put IMAGE START_LBA BYTES FILL MKFS...: formats a partition image, fills
# it and places it at START_LBA x 4096 bytes.
put() {
    local image=$1 start=$2 bytes=$3 fill=$4
    shift 4
    truncate -s "$bytes" "$t/part.img"
    "$@" "$t/part.img" >/dev/null 2>&1
    "$fill" "$t/part.img"
    dd if="$t/part.img" of="$image" bs=4096 seek="$start" conv=notrunc,sparse status=none
    rm -f "$t/part.img"
}

truncate -s 48M "$t/gpt.img"
table "$t/gpt.img" <<PARTS
label: gpt
label-id: 4B525834-0000-4000-8000-000000000001
start=256, size=8192, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7
start=8448, size=2048, type=EBD0A0A2-B9E5-4433-87C0-68B6B72699C7
PARTS
put "$t/gpt.img" 256 32M fill_fat mkfs.fat -F 16 -S 4096 -s 1 -n GPT4KFAT
put "$t/gpt.img" 8448 8M fill_ntfs mkntfs -F -Q -q -s 4096 -c 4096 -L GPT4KNTFS

truncate -s 48M "$t/mbr.img"
table "$t/mbr.img" <<PARTS
label: dos
label-id: 0x4b525834
start=256, size=8192, type=6
start=8448, size=2048, type=5
start=8704, size=1024, type=1
PARTS
put "$t/mbr.img" 256 32M fill_fat mkfs.fat -F 16 -S 4096 -s 1 -n MBR4KFAT
put "$t/mbr.img" 8704 4M fill_fat mkfs.fat -F 12 -S 4096 -n LOG4KFAT

truncate -s 24M "$t/chs.img"
table "$t/chs.img" <<PARTS
label: dos
label-id: 0x4b525835
start=63, size=5000, type=6
PARTS
put "$t/chs.img" 63 $((5000 * 4096)) fill_fat mkfs.fat -F 16 -S 4096 -s 1 -n CHS4KFAT

{
    printf 'disk4k-gpt.img\t%d\t%d\tFAT16\tGPT4KFAT\n' $((256 * 8)) $((8192 * 8))
    printf 'disk4k-gpt.img\t%d\t%d\tNTFS\tGPT4KNTFS\n' $((8448 * 8)) $((2048 * 8))
    printf 'disk4k-mbr.img\t%d\t%d\tFAT16\tMBR4KFAT\n' $((256 * 8)) $((8192 * 8))
    printf 'disk4k-mbr.img\t%d\t%d\tFAT12\tLOG4KFAT\n' $((8704 * 8)) $((1024 * 8))
    printf 'disk4k-chs.img\t%d\t%d\tFAT16\tCHS4KFAT\n' $((63 * 8)) $((5000 * 8))
} > "$t/disk4k.list"
for entry in "disk4k-gpt.img 1" "disk4k-gpt.img 2" "disk4k-mbr.img 1" "disk4k-mbr.img 2"; do
    set -- $entry
    printf '%s\t%s\tPhotos/Summer photo.jpg\tphoto.jpg\n%s\t%s\tnotes.txt\tnotes.txt\n' "$1" "$2" "$1" "$2"
    [ "$1 $2" = "disk4k-gpt.img 2" ] && printf '%s\t%s\tbig.bin\tbig.bin\n' "$1" "$2"
done > "$t/disk4k.files"

rm -rf "${dir:?}/disk4k.src"
mv "$src" "$dir/disk4k.src"
mv "$t/disk4k.list" "$t/disk4k.files" "$dir/"
mv "$t/chs.img" "$dir/disk4k-chs.img"
mv "$t/mbr.img" "$dir/disk4k-mbr.img"
mv "$t/gpt.img" "$dir/disk4k-gpt.img"
