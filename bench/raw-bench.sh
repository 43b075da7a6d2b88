#!/bin/bash
# raw-bench.sh BUILD_DIR WORK_DIR [SIZE_MIB]: the signature scan over a
# page-cached image (2 GiB by default) of the RAW fixture files, each copy
# followed by 3 MiB of pseudo-random bytes. Times, in the same run:
# `cat IMAGE > /dev/null`, raw_scan_image with the signature scanner alone and
# with all three scanners, and PhotoRec with all its file types
# (`photorec /d OUT /cmd IMAGE partition_none,fileopt,everything,enable,search`), then
# prints MB/s and the ratios. Then, on the carving image alone, how exactly
# each file of a type PhotoRec also knows is sized by Korvix and by PhotoRec.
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
t_cat=$(seconds sh -c "cat \"$image\" > /dev/null")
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
    t_pr=$(seconds photorec /log /d "$work/photorec/out" /cmd "$image" partition_none,fileopt,everything,enable,search)
    found=$(find "$work/photorec" -type f -path '*out*' | wc -l)
    printf 'PhotoRec:          %6.2f s  %7.0f MB/s  (%s files); Korvix all scanners is %.1f x as fast\n' "$t_pr" \
        "$(echo "$mb / $t_pr" | bc -l)" "$found" "$(echo "$t_pr / $t_all" | bc -l)"
    rm -rf "$work/photorec"
fi

# Sizing against PhotoRec on the carving image: the file's true length, Korvix's
# size and PhotoRec's (the length of the file it wrote for that sector).
if command -v photorec >/dev/null && [ "${SKIP_PHOTOREC:-0}" != 1 ]; then
    rm -rf "$work/pr-carve"
    mkdir -p "$work/pr-carve"
    (cd "$work/pr-carve" && photorec /log /d "$work/pr-carve/out" /cmd "$fixtures/raw-carve.img" \
        partition_none,fileopt,everything,enable,search >/dev/null 2>&1)
    "$build/bench/raw_scan_image" "$fixtures/raw-carve.img" list > "$work/korvix-carve.txt"
    python3 - "$fixtures/raw-carve.txt" "$work/korvix-carve.txt" "$work/pr-carve" "$fixtures/raw-files" <<'PY'
import glob, os, re, sys
korvix = {int(l.split()[0]): int(l.split()[2]) for l in open(sys.argv[2])}
photorec = {}
for path in glob.glob(os.path.join(sys.argv[3], 'out*', 'f*')):
    m = re.match(r'f(\d+)', os.path.basename(path))
    if m:
        photorec[int(m.group(1))] = os.path.getsize(path)
worse = 0
print('%-14s %9s %9s %9s' % ('file', 'length', 'korvix', 'photorec'))
for line in open(sys.argv[1]):
    name, _, sector, size = line.split()[:4]
    sector = int(sector)
    if sector not in photorec:
        continue
    k, p = korvix.get(sector, 0), photorec[sector]
    true = os.path.getsize(os.path.join(sys.argv[4], name))
    mark = ''
    if abs(k - true) > abs(p - true):
        mark = '  <- PhotoRec closer'
        worse += 1
    print('%-14s %9d %9d %9d%s' % (name, true, k, p, mark))
print('types PhotoRec also found: %d; PhotoRec sized closer: %d' % (sum(1 for s in photorec if s in korvix), worse))
PY
    rm -rf "$work/pr-carve"
fi
