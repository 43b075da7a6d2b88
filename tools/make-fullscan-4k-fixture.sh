#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A disk for the full scan with an NTFS volume made for 4096-byte sectors
# (mkntfs -s 4096: 4096-byte file records), written into DIR:
#   fullscan-ntfs4k.img    NTFS "NTFS4KREC" at sector 2051 (49152 sectors,
#                          4 KiB clusters; off the 8-sector grid, so that its
#                          records cross the scan's 1000-sector block edges)
#                          with folders and files, then its boot sector and
#                          backup boot sector zeroed. The table is intact.
#   fullscan-ntfs4k.files/ntfs4k/ the files written, by path.
. "$(dirname "$0")/lib/fixture-lib.sh"

dir=${1:?usage: make-fullscan-4k-fixture.sh DIR}
fixture_begin "$dir/fullscan-ntfs4k.img"
t=$fixture_tmp
f=$t/files/ntfs4k
start=2051
sectors=49152
mkdir -p "$f/Docs/Deep" "$f/Many"
fixture_text "$f/readme.txt" 120 "4k readme"
fixture_text "$f/Docs/notes.txt" 400 "4k notes"
fixture_binary "$f/Docs/Deep/big.bin" 300000 41
for i in $(seq 1 60); do fixture_text "$f/Many/item$i.txt" $((i * 5)) "4k item$i"; done

truncate -s 32M "$t/disk.img"
sfdisk -q "$t/disk.img" <<PARTS
label: dos
start=$start, size=$sectors, type=7
PARTS
truncate -s $((sectors * 512)) "$t/part.img"
mkntfs -F -Q -q -s 4096 -c 4096 -L NTFS4KREC "$t/part.img" >/dev/null 2>&1
fixture_ntfs_mount "$t/part.img"
cp -r "$f/." "$fixture_mount/"
fixture_ntfs_unmount
# Both boot sectors, each a 4096-byte sector: the volume's first one and the
# partition's last one.
python3 - "$t/part.img" <<'PY'
import os, sys
with open(sys.argv[1], "r+b") as f:
    size = os.fstat(f.fileno()).st_size
    for at in (0, size - 4096):
        f.seek(at)
        assert f.read(11)[3:] == b"NTFS    ", at
        f.seek(at)
        f.write(bytes(4096))
PY
fixture_place "$t/disk.img" "$t/part.img" $start
rm "$t/part.img"

rm -rf "$dir/fullscan-ntfs4k.files"
mv "$t/files" "$dir/fullscan-ntfs4k.files"
mv "$t/disk.img" "$dir/fullscan-ntfs4k.img"
