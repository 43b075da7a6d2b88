#!/bin/bash
# hostile-bench.sh KORVIX [WORKDIR]: time and peak memory of korvix over the
# hostile fixtures at full size (tools/make-hostile-fixtures.sh): 2 000
# nested folders listed, 10 000 same-name sibling folders recovered, and a
# 0xFFFFFFF0-byte file on a 48 MiB FAT32 volume recovered.
set -euo pipefail
korvix=${1:?usage: hostile-bench.sh KORVIX [WORKDIR]}
work=${2:-$(mktemp -d)}
fixtures="$work/fixtures"
[ -f "$fixtures/fat16-samename.img" ] ||
    "$(dirname "$0")/../tools/make-hostile-fixtures.sh" "$fixtures" 2000 10000 >/dev/null 2>&1
export KORVIX_LOG="$work/korvix.log"

measure() {  # measure NAME COMMAND...: one line with wall time and peak memory
    local name=$1
    shift
    /usr/bin/time -v "$@" >/dev/null 2>"$work/time.txt" || true
    printf '%-32s %10s s  %8s KiB\n' "$name" \
        "$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/time.txt")" \
        "$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")"
}

measure "files, 2000 nested folders" "$korvix" files "$fixtures/fat16-deep.img" --at 0 --json --quiet
rm -rf "$work/out" && mkdir "$work/out"
measure "recover, 10000 same-name folders" "$korvix" recover "$fixtures/fat16-samename.img" --at 0 --to "$work/out" --quiet
rm -rf "$work/out" && mkdir "$work/out"
measure "recover, 0xFFFFFFF0-byte file" "$korvix" recover "$fixtures/fat32-hugesize.img" --at 0 --to "$work/out" --quiet
du -sh "$work/out" | sed 's/^/  output of the last: /'
