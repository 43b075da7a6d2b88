#!/bin/bash
# raw-bench.sh BUILD_DIR WORK_DIR [SIZE_MIB]: the signature scan over a
# page-cached image (2 GiB by default) of the RAW fixture files, each copy
# followed by 3 MiB of pseudo-random bytes. Times, in the same run:
# `cat IMAGE > /dev/null`, raw_scan_image with the signature scanner alone and
# with all three scanners, and PhotoRec with all its file types
# (`photorec /d OUT /cmd IMAGE partition_none,everything,enable,search`), then
# prints MB/s and the ratios.
set -euo pipefail
build=${1:?usage: raw-bench.sh BUILD_DIR WORK_DIR [SIZE_MIB]}
work=${2:?usage: raw-bench.sh BUILD_DIR WORK_DIR [SIZE_MIB]}
size_mib=${3:-2048}
mkdir -p "$work"
image=$work/raw-bench.img
fixtures=$build/fixtures

if [ ! -f "$image" ] || [ "$(stat -c %s "$image")" -ne $((size_mib * 1048576)) ]; then
    python3 - "$fixtures/raw-carve.img" "$image" "$size_mib" <<'PY'
import random, sys
carve = open(sys.argv[1], 'rb').read()
noise = random.Random(42).randbytes(3 * 1048576)
total = int(sys.argv[3]) * 1048576
with open(sys.argv[2], 'wb') as out:
    written = 0
    while written < total:
        unit = (carve + noise)[:total - written]
        out.write(unit)
        written += len(unit)
PY
fi
cat "$image" > /dev/null  # into the page cache

seconds() { local s e; s=$(date +%s.%N); "$@" > "$work/last.out" 2>&1; e=$(date +%s.%N); echo "$e - $s" | bc -l; }
mb=$(echo "$size_mib * 1.048576" | bc -l)
t_cat=$(seconds cat "$image")
t_raw=$(seconds "$build/bench/raw_scan_image" "$image" raw); cp "$work/last.out" "$work/raw.out"
t_all=$(seconds "$build/bench/raw_scan_image" "$image" all); cp "$work/last.out" "$work/all.out"
printf 'cat:               %6.2f s  %7.0f MB/s\n' "$t_cat" "$(echo "$mb / $t_cat" | bc -l)"
printf 'RAW scanner:       %6.2f s  %7.0f MB/s  (%.2f x cat time)\n' "$t_raw" "$(echo "$mb / $t_raw" | bc -l)" \
    "$(echo "$t_raw / $t_cat" | bc -l)"
printf 'all three scanners:%6.2f s  %7.0f MB/s  (%.2f x cat time)\n' "$t_all" "$(echo "$mb / $t_all" | bc -l)" \
    "$(echo "$t_all / $t_cat" | bc -l)"
tail -1 "$work/raw.out"
if command -v photorec >/dev/null && [ "${SKIP_PHOTOREC:-0}" != 1 ]; then
    rm -rf "$work/photorec"
    mkdir -p "$work/photorec"
    t_pr=$(seconds photorec /log /d "$work/photorec/out" /cmd "$image" partition_none,everything,enable,search)
    found=$(find "$work/photorec" -type f -path '*out*' | wc -l)
    printf 'PhotoRec:          %6.2f s  %7.0f MB/s  (%s files); Korvix all scanners is %.1f x as fast\n' "$t_pr" \
        "$(echo "$mb / $t_pr" | bc -l)" "$found" "$(echo "$t_pr / $t_all" | bc -l)"
    rm -rf "$work/photorec"
fi
