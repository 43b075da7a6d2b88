#!/bin/bash
# make-exfat-fixtures.sh OUTDIR
#
# exFAT volumes made by mkfs.exfat, whole and damaged the way a disk gets damaged:
#   exfat.img            8 MiB, 4 KiB clusters, label "KorvixExFAT"
#   exfat-64k.img        16 MiB, 64 KiB clusters, no label
#   exfat-badsum.img     exfat.img with one byte of the boot region's OEM area changed
#   exfat-rootloop.img   exfat.img whose root directory's FAT entry points back to itself
#   exfat-truncated.img  exfat.img cut off inside the FAT, before the cluster heap
#   exfat-disk.img       a 24 MiB disk (MBR) with exfat.img at sector 2048, type 0x07
. "$(dirname "$0")/lib/fixture-lib.sh"

out=${1:?usage: make-exfat-fixtures.sh OUTDIR}
fixture_begin "$out/exfat.img"
t=$fixture_tmp

# u32 FILE OFFSET: the little-endian 32-bit value at OFFSET.
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
# poke32 FILE OFFSET VALUE: writes VALUE little-endian at OFFSET.
poke32() {
    printf "$(printf '\\x%02x\\x%02x\\x%02x\\x%02x' $(($3 & 255)) $(($3 >> 8 & 255)) $(($3 >> 16 & 255)) $(($3 >> 24 & 255)))" |
        dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}

truncate -s 8M "$t/exfat.img"
mkfs.exfat -L KorvixExFAT -c 4K "$t/exfat.img" >/dev/null
truncate -s 16M "$t/exfat-64k.img"
mkfs.exfat -c 64K "$t/exfat-64k.img" >/dev/null

cp "$t/exfat.img" "$t/exfat-badsum.img"
printf 'X' | dd of="$t/exfat-badsum.img" bs=1 seek=$((512 + 100)) conv=notrunc status=none

cp "$t/exfat.img" "$t/exfat-rootloop.img"
fat_offset=$(u32 "$t/exfat.img" $((0x50)))
root=$(u32 "$t/exfat.img" $((0x60)))
poke32 "$t/exfat-rootloop.img" $((fat_offset * 512 + 4 * root)) "$root"

head -c $(((fat_offset + 4) * 512)) "$t/exfat.img" > "$t/exfat-truncated.img"

truncate -s 24M "$t/exfat-disk.img"
sfdisk -q "$t/exfat-disk.img" <<PARTS
label: dos
label-id: 0x4b525845
start=2048, size=16384, type=7
PARTS
fixture_place "$t/exfat-disk.img" "$t/exfat.img" 2048

for f in exfat-64k exfat-badsum exfat-rootloop exfat-truncated exfat-disk exfat; do
    mv "$t/$f.img" "$out/$f.img"
done
