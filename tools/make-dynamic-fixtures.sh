#!/bin/bash
# make-dynamic-fixtures.sh OUTDIR MAKE_DYNAMIC_MEMBERS
#
# Dynamic-disk member images around real file systems. The volume images are
# made by mkfs.fat (with mtools) and mkntfs; the dynamic-disk databases around
# them are hand-built by make-dynamic-members, since no Linux tool writes one.
#   dyn-fat.img                 4 MiB FAT16 "DYNFAT" with README.TXT: the flat volume
#   dyn-simple-0.img            simple volume of dyn-fat.img
#   dyn-spanned-{0,1}.img       spanned over two members
#   dyn-striped-{0,1,2}.img     striped over three members
#   dyn-mirror-{0,1}.img        mirrored on two members
#   dyn-raid5-{0,1,2}.img       RAID-5 over three members
#   dyn-ntfs.img                6 MiB NTFS "DYNNTFS": the flat volume
#   dyn-ntfs-raid5-{0,1,2}.img  RAID-5 of dyn-ntfs.img over three members
# Members of disks whose logical sector is 4096 bytes, every LBA of their
# structures in 4096-byte units; the file systems inside count 4096-byte
# sectors too (mkfs.fat -S 4096, mkntfs -s 4096):
#   dyn4k.src/                  notes.txt and big.bin, the files put in them
#   dyn4k-fat.img               4 MiB FAT12 "DYN4KFAT" with NOTES.TXT and BIG.BIN (mtools)
#   dyn4k-simple-0.img          simple volume of dyn4k-fat.img (MBR entry of type 0x42)
#   dyn4k-spanned-{0,1}.img     spanned over two members
#   dyn4k-striped-{0,1,2}.img   striped over three members
#   dyn4k-gpt-mirror-{0,1}.img  mirrored on two members with a GPT in 4096-byte LBAs
#   dyn4k-ntfs.img              8 MiB NTFS "DYN4KNTFS" with notes.txt and big.bin (ntfs-3g)
#   dyn4k-ntfs-raid5-{0,1,2}.img RAID-5 of dyn4k-ntfs.img over three members
. "$(dirname "$0")/lib/fixture-lib.sh"

out=${1:?usage: make-dynamic-fixtures.sh OUTDIR MAKE_DYNAMIC_MEMBERS}
tool=${2:?usage: make-dynamic-fixtures.sh OUTDIR MAKE_DYNAMIC_MEMBERS}
fixture_begin "$out/dyn-fat.img"
t=$fixture_tmp

truncate -s 4M "$t/dyn-fat.img"
mkfs.fat -F 16 -s 1 -n DYNFAT -i 4b525844 "$t/dyn-fat.img" >/dev/null
fixture_text "$t/readme.txt" 300 "Dynamic volume"
mcopy -i "$t/dyn-fat.img" "$t/readme.txt" ::/README.TXT

truncate -s 6M "$t/dyn-ntfs.img"
mkntfs -F -Q -q -L DYNNTFS "$t/dyn-ntfs.img" 2>/dev/null

"$tool" simple "$t/dyn-fat.img" "$t/dyn-simple-0.img"
"$tool" spanned "$t/dyn-fat.img" "$t/dyn-spanned-0.img" "$t/dyn-spanned-1.img"
"$tool" striped "$t/dyn-fat.img" "$t/dyn-striped-0.img" "$t/dyn-striped-1.img" "$t/dyn-striped-2.img"
"$tool" mirror "$t/dyn-fat.img" "$t/dyn-mirror-0.img" "$t/dyn-mirror-1.img"
"$tool" raid5 "$t/dyn-fat.img" "$t/dyn-raid5-0.img" "$t/dyn-raid5-1.img" "$t/dyn-raid5-2.img"
"$tool" raid5 "$t/dyn-ntfs.img" "$t/dyn-ntfs-raid5-0.img" "$t/dyn-ntfs-raid5-1.img" "$t/dyn-ntfs-raid5-2.img"

src=$t/dyn4k.src
mkdir -p "$src"
fixture_text "$src/notes.txt" 300 "Dynamic 4K"
fixture_binary "$src/big.bin" 300000 47  # spans several 64 KiB stripes
truncate -s 4M "$t/dyn4k-fat.img"
mkfs.fat -S 4096 -s 1 -n DYN4KFAT -i 4b525845 "$t/dyn4k-fat.img" >/dev/null
mcopy -i "$t/dyn4k-fat.img" "$src/notes.txt" ::/NOTES.TXT
mcopy -i "$t/dyn4k-fat.img" "$src/big.bin" ::/BIG.BIN
truncate -s 8M "$t/dyn4k-ntfs.img"
mkntfs -F -Q -q -s 4096 -c 4096 -L DYN4KNTFS "$t/dyn4k-ntfs.img" >/dev/null 2>&1
fixture_ntfs_mount "$t/dyn4k-ntfs.img"
cp "$src/notes.txt" "$src/big.bin" "$fixture_mount/"
fixture_ntfs_unmount

"$tool" --lba 4096 simple "$t/dyn4k-fat.img" "$t/dyn4k-simple-0.img"
"$tool" --lba 4096 spanned "$t/dyn4k-fat.img" "$t/dyn4k-spanned-0.img" "$t/dyn4k-spanned-1.img"
"$tool" --lba 4096 striped "$t/dyn4k-fat.img" "$t/dyn4k-striped-0.img" "$t/dyn4k-striped-1.img" "$t/dyn4k-striped-2.img"
"$tool" --lba 4096 --gpt mirror "$t/dyn4k-fat.img" "$t/dyn4k-gpt-mirror-0.img" "$t/dyn4k-gpt-mirror-1.img"
"$tool" --lba 4096 raid5 "$t/dyn4k-ntfs.img" "$t/dyn4k-ntfs-raid5-0.img" "$t/dyn4k-ntfs-raid5-1.img" \
    "$t/dyn4k-ntfs-raid5-2.img"
rm -rf "$out/dyn4k.src"
mv "$src" "$out/dyn4k.src"

for f in "$t"/dyn-*.img "$t"/dyn4k-*.img; do
    [ "$(basename "$f")" = dyn-fat.img ] && continue
    mv "$f" "$out/"
done
mv "$t/dyn-fat.img" "$out/dyn-fat.img"
