#!/bin/bash
# quickscan-bench.sh BENCH_PROGRAM [IMAGE]: a 64 GiB sparse disk with a FAT32
# and an NTFS partition placed by sfdisk (1 MiB aligned) and a FAT16 one on a
# cylinder boundary, its table zeroed; reports what the quick search reads
# and how long it takes. The image is made once and kept at IMAGE
# (default /tmp/korvix-quickscan-64g.img); it takes a few MiB of real space.
set -euo pipefail
bench=${1:?usage: quickscan-bench.sh BENCH_PROGRAM [IMAGE]}
image=${2:-/tmp/korvix-quickscan-64g.img}

if [ ! -f "$image" ]; then
    . "$(dirname "$0")/../tools/lib/fixture-lib.sh"
    fixture_begin "$image"
    t=$fixture_tmp
    truncate -s 64G "$t/disk.img"
    sfdisk -q "$t/disk.img" <<PARTS
label: dos
size=64MiB, type=c
size=64MiB, type=7
start=$((16065 * 1000)), size=$((16065 * 4)), type=6
PARTS
    truncate -s 64M "$t/p.img" && mkfs.fat -F 32 -s 1 -n BENCHF32 "$t/p.img" >/dev/null
    fixture_place "$t/disk.img" "$t/p.img" 2048 && rm "$t/p.img"
    truncate -s 64M "$t/p.img" && mkntfs -F -Q -q -L BENCHNTFS -p 133120 -H 255 -S 63 "$t/p.img" 2>/dev/null
    fixture_place "$t/disk.img" "$t/p.img" 133120 && rm "$t/p.img"
    truncate -s $((16065 * 4 * 512)) "$t/p.img" && mkfs.fat -F 16 -n BENCHF16 "$t/p.img" >/dev/null
    fixture_place "$t/disk.img" "$t/p.img" $((16065 * 1000)) && rm "$t/p.img"
    dd if=/dev/zero of="$t/disk.img" bs=512 count=1 conv=notrunc status=none
    mv "$t/disk.img" "$image"
fi
# DROP_CACHES=1 drops the page cache first, so that the reads reach the disk
# as on a first search (it slows everything else on the machine for a while).
if [ "${DROP_CACHES:-0}" = 1 ]; then sync; echo 1 > /proc/sys/vm/drop_caches; fi
/usr/bin/time -f "wall %es, peak memory %M KiB" "$bench" "$image"
