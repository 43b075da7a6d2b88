#!/bin/bash
# make-gpt-backup-fixtures.sh DIR
#
# GPT disks whose primary GPT header is lost, so that only the backup header
# in the disk's last LBA tells where the entries lie. The tables are written
# by sgdisk with a 256-entry array (the primary array then reaches past the
# usual 128 entries) and a partition in entry 200, which a reader that
# assumes the usual array misses; then the primary header (LBA 1) is zeroed.
#   gpt-backup.img     32 MiB, 512-byte LBAs: FAT "BAKFIRST" in entry 1
#                      at LBA 2048 (8 MiB), FAT "BAKLATER" in entry 200
#                      at LBA 20480 (8 MiB)
#   gpt4k-backup.img   64 MiB, 4096-byte LBAs written through a loop device
#                      of 4096-byte sectors (run as root): FAT "BAK4KONE"
#                      in entry 1 at LBA 256 (16 MiB), FAT "BAK4KTWO" in
#                      entry 200 at LBA 8192 (16 MiB); file systems of
#                      4096-byte sectors
#   gpt-backup.list    image<TAB>start<TAB>sectors<TAB>label per partition,
#                      in 512-byte sectors
. "$(dirname "$0")/lib/fixture-lib.sh"

dir=${1:?usage: make-gpt-backup-fixtures.sh DIR}
fixture_begin "$dir/gpt-backup.img"
t=$fixture_tmp
loop=""
detach_loop() {
    if [ -n "$loop" ]; then losetup -d "$loop" || true; fi
    loop=""
}
trap 'detach_loop; fixture_cleanup' EXIT

# gpt TARGET LBA_SIZE FIRST_START FIRST_END SECOND_START SECOND_END
gpt() {
    sgdisk -o -S 256 -n "1:$3:$4" -t 1:0700 -n "200:$5:$6" -t 200:0700 "$1" >/dev/null
}
# put IMAGE LBA_SIZE START_LBA BYTES LABEL [MKFS OPTIONS...]
put() {
    local image=$1 lba=$2 start=$3 bytes=$4 label=$5
    shift 5
    truncate -s "$bytes" "$t/part.img"
    mkfs.fat -n "$label" "$@" "$t/part.img" >/dev/null
    dd if="$t/part.img" of="$image" bs="$lba" seek="$start" conv=notrunc,sparse status=none
    rm -f "$t/part.img"
}

truncate -s 32M "$t/gpt.img"
gpt "$t/gpt.img" 512 2048 18431 20480 36863
put "$t/gpt.img" 512 2048 8M BAKFIRST
put "$t/gpt.img" 512 20480 8M BAKLATER
dd if=/dev/zero of="$t/gpt.img" bs=512 seek=1 count=1 conv=notrunc status=none

truncate -s 64M "$t/gpt4k.img"
loop=$(losetup -f --show --sector-size 4096 "$t/gpt4k.img")
gpt "$loop" 4096 256 4351 8192 12287
sync
detach_loop
put "$t/gpt4k.img" 4096 256 16M BAK4KONE -S 4096 -s 1
put "$t/gpt4k.img" 4096 8192 16M BAK4KTWO -S 4096 -s 1
dd if=/dev/zero of="$t/gpt4k.img" bs=4096 seek=1 count=1 conv=notrunc status=none

{
    printf 'gpt-backup.img\t%d\t%d\tBAKFIRST\n' 2048 16384
    printf 'gpt-backup.img\t%d\t%d\tBAKLATER\n' 20480 16384
    printf 'gpt4k-backup.img\t%d\t%d\tBAK4KONE\n' $((256 * 8)) $((4096 * 8))
    printf 'gpt4k-backup.img\t%d\t%d\tBAK4KTWO\n' $((8192 * 8)) $((4096 * 8))
} > "$t/gpt-backup.list"
mv "$t/gpt4k.img" "$dir/gpt4k-backup.img"
mv "$t/gpt-backup.list" "$dir/gpt-backup.list"
mv "$t/gpt.img" "$dir/gpt-backup.img"
