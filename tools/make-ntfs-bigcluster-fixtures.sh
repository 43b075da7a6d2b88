#!/bin/bash
# make-ntfs-bigcluster-fixtures.sh DIR
#
# NTFS volumes with clusters larger than 64 KiB, which mkntfs writes (as
# Windows 10 does) with a sectors-per-cluster byte of 256 - log2(sectors),
# filled through an ntfs-3g mount, written into DIR:
#   ntfs-c128k.img      64 MiB "KORVIX 128K": 512-byte sectors, 128 KiB
#                       clusters (byte 0x0D = 0xF8)
#   ntfs-c2m.img        512 MiB "KORVIX 2M": 4096-byte sectors, 2 MiB
#                       clusters (byte 0x0D = 0xF7)
#   NAME.manifest       see fixture_ntfs_manifest
#   ntfs-bigcluster.src/ the files written into both, by name
. "$(dirname "$0")/lib/fixture-lib.sh"

dir=${1:?usage: make-ntfs-bigcluster-fixtures.sh DIR}
fixture_begin "$dir/ntfs-c128k.img"
t=$fixture_tmp
src=$t/ntfs-bigcluster.src
mkdir -p "$src"
fixture_text "$src/small.txt" 5 "Resident"
fixture_text "$src/notes.txt" 300 "Notes"
fixture_binary "$src/big.bin" 3000000 71
for i in $(seq 1 60); do fixture_text "$src/entry$i.txt" 2 "entry $i"; done

# make IMAGE SIZE LABEL MKNTFS_OPTIONS...
make() {
    local image=$1 size=$2 label=$3
    shift 3
    truncate -s "$size" "$t/$image"
    mkntfs -F -Q -q -L "$label" "$@" "$t/$image" >/dev/null 2>&1
    fixture_ntfs_mount "$t/$image"
    local m=$fixture_mount
    mkdir -p "$m/Docs/Deep" "$m/Many"
    cp "$src/small.txt" "$m/small.txt"
    cp "$src/notes.txt" "$m/Docs/notes.txt"
    cp "$src/big.bin" "$m/Docs/Deep/big.bin"
    cp "$src"/entry*.txt "$m/Many/"
    fixture_ntfs_manifest "$m" "$t/${image%.img}.manifest"
    fixture_ntfs_unmount
}
make ntfs-c128k.img 64M "KORVIX 128K" -s 512 -c 131072
make ntfs-c2m.img 512M "KORVIX 2M" -s 4096 -c 2097152

rm -rf "${dir:?}/ntfs-bigcluster.src"
mv "$src" "$t"/*.manifest "$dir/"
mv "$t/ntfs-c2m.img" "$dir/ntfs-c2m.img"
mv "$t/ntfs-c128k.img" "$dir/ntfs-c128k.img"
