#!/bin/bash
# hostile-bench.sh KORVIX [WORKDIR]: time and peak memory of korvix over the
# hostile fixtures at full size (tools/make-hostile-fixtures.sh): 2 000
# nested folders listed, 10 000 same-name sibling folders recovered, a
# 0xFFFFFFF0-byte file on a 48 MiB FAT32 volume recovered, the quick search
# and a listing over a FAT32 volume claiming 0xFFFFFFFF sectors whose root
# points to itself, NTFS claiming 2^40 sectors and a 0x0FFFFFFF-cluster $MFT,
# and 142 NTFS files whose attribute lists name 5 500 records each (with the
# log's size after each).
set -euo pipefail
korvix=${1:?usage: hostile-bench.sh KORVIX [WORKDIR]}
work=${2:-$(mktemp -d)}
fixtures="$work/fixtures"
[ -f "$fixtures/ntfs-attrlists.img" ] ||
    "$(dirname "$0")/../tools/make-hostile-fixtures.sh" "$fixtures" 2000 10000 >/dev/null 2>&1
export KORVIX_LOG="$work/korvix.log"

measure() {  # measure NAME COMMAND...: one line with wall time, peak memory and log size
    local name=$1
    shift
    rm -f "$KORVIX_LOG"*
    /usr/bin/time -v "$@" >/dev/null 2>"$work/time.txt" || true
    printf '%-36s %10s s  %8s KiB  log %6s bytes\n' "$name" \
        "$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")" \
        "$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")" \
        "$(cat "$KORVIX_LOG"* 2>/dev/null | wc -c)"
}

measure "files, 2000 nested folders" "$korvix" files "$fixtures/fat16-deep.img" --at 0 --json --quiet
rm -rf "$work/out" && mkdir "$work/out"
measure "recover, 10000 same-name folders" "$korvix" recover "$fixtures/fat16-samename.img" --at 0 --to "$work/out" --quiet
rm -rf "$work/out" && mkdir "$work/out"
measure "recover, 0xFFFFFFF0-byte file" "$korvix" recover "$fixtures/fat32-hugesize.img" --at 0 --to "$work/out" --quiet
du -sh "$work/out" | sed 's/^/  output of the last: /'
measure "quick-scan, FAT32 root to itself" "$korvix" quick-scan "$fixtures/fat32-rootloop.img" --json
measure "files --lost, FAT32 root to itself" "$korvix" files "$fixtures/fat32-rootloop.img" --lost 1 --json --quiet
measure "files --at, 0x0FFFFFFF-cluster \$MFT" "$korvix" files "$fixtures/ntfs-mfthuge.img" --at 2048 --json --quiet
measure "files --lost, 0x0FFFFFFF-cluster \$MFT" "$korvix" files "$fixtures/ntfs-mfthuge.img" --lost 1 --json --quiet
measure "files, 142 x 5500-record lists" "$korvix" files "$fixtures/ntfs-attrlists.img" --at 0 --json --quiet
