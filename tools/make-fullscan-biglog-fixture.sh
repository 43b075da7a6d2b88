#!/bin/bash
# make-fullscan-biglog-fixture.sh DIR
#
# fullscan-biglog.img: a 1 GiB sparse disk with one NTFS "BIGLOG" at 2048
# (to the disk's end, 4 KiB clusters) made by mkntfs -Q, written into DIR.
# At this size mkntfs gives the $LogFile over 10000 sectors, as many as a
# volume in use fills with log record pages. Linux tools leave the $LogFile
# filled with 0xFF; the tests put the pages that Windows writes over it.
. "$(dirname "$0")/lib/fixture-lib.sh"

dir=${1:?usage: make-fullscan-biglog-fixture.sh DIR}
fixture_begin "$dir/fullscan-biglog.img"
t=$fixture_tmp
truncate -s 1G "$t/disk.img"
sfdisk -q "$t/disk.img" <<PARTS
label: dos
start=2048, type=7
PARTS
sectors=$(($(stat -c %s "$t/disk.img") / 512 - 2048))
truncate -s $((sectors * 512)) "$t/part.img"
mkntfs -F -Q -q -c 4096 -L BIGLOG -p 2048 -H 255 -S 63 "$t/part.img" 2>/dev/null
# Sparse copy into place: only what mkntfs wrote takes room.
dd if="$t/part.img" of="$t/disk.img" bs=1M seek=1 conv=notrunc,sparse status=none
mv "$t/disk.img" "$dir/fullscan-biglog.img"
