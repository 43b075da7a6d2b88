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

for f in "$t"/dyn-*.img; do
    [ "$(basename "$f")" = dyn-fat.img ] && continue
    mv "$f" "$out/"
done
mv "$t/dyn-fat.img" "$out/dyn-fat.img"
