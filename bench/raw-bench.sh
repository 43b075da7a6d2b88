#!/bin/bash
# raw-bench.sh BUILD_DIR WORK_DIR [SIZE_MIB]: the signature scan over a
# page-cached image (2 GiB by default) of the RAW fixture files, each copy
# followed by 3 MiB of pseudo-random bytes. Times, in the same run (median wall
# and CPU seconds of RUNS runs, 3 by default): `cat IMAGE > /dev/null`,
# raw_scan_image with the signature scanner alone and with all three scanners,
# and PhotoRec with all its file types, once
# (`photorec /d OUT /cmd IMAGE partition_none,fileopt,everything,enable,search`), then
# prints MB/s and the ratios. Then, on the carving image alone, per type: the
# files found and recovered byte-exact by Korvix and by PhotoRec.
# SKIP_SPEED=1 leaves out the timed part.
set -euo pipefail
build=${1:?usage: raw-bench.sh BUILD_DIR WORK_DIR [SIZE_MIB]}
work=${2:?usage: raw-bench.sh BUILD_DIR WORK_DIR [SIZE_MIB]}
size_mib=${3:-2048}
mkdir -p "$work"
# Absolute paths: PhotoRec runs inside the work folder.
build=$(cd "$build" && pwd)
work=$(cd "$work" && pwd)
image=$work/raw-bench.img
fixtures=$build/fixtures

if [ "${SKIP_SPEED:-0}" != 1 ]; then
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

# timed NAME COMMAND...: runs the command RUNS times (3 by default) and prints
# the median wall seconds and the median CPU seconds (user + system). The
# machine may be shared: CPU seconds show the work itself, wall seconds what a
# user waits. The last run's output is kept in $work/NAME.out.
timed() {
    local name=$1 i
    shift
    for i in $(seq 1 "${RUNS:-3}"); do
        /usr/bin/time -f '%e %U %S' -o "$work/$name.time" "$@" > "$work/$name.out" 2>/dev/null
        tail -1 "$work/$name.time"
    done | python3 -c '
import statistics, sys
rows = [[float(x) for x in l.split()] for l in sys.stdin]
print(statistics.median(r[0] for r in rows), statistics.median(r[1] + r[2] for r in rows))'
}
mb=$(echo "$size_mib * 1.048576" | bc -l)
read -r t_cat c_cat < <(timed cat sh -c 'cat "$1" > /dev/null' sh "$image")
read -r t_raw c_raw < <(timed raw "$build/bench/raw_scan_image" "$image" raw)
read -r t_all c_all < <(timed all "$build/bench/raw_scan_image" "$image" all)
row() {  # NAME WALL CPU
    printf '%-19s %6.2f s wall %7.0f MB/s  %6.2f s CPU %7.0f MB/s' "$1" "$2" "$(echo "$mb / $2" | bc -l)" "$3" \
        "$(echo "$mb / $3" | bc -l)"
}
echo "median of ${RUNS:-3} runs"
row 'cat:' "$t_cat" "$c_cat"; echo
row 'RAW scanner:' "$t_raw" "$c_raw"; printf '  (%.2f x cat wall time)\n' "$(echo "$t_raw / $t_cat" | bc -l)"
row 'all three scanners:' "$t_all" "$c_all"; printf '  (%.2f x cat wall time)\n' "$(echo "$t_all / $t_cat" | bc -l)"
tail -1 "$work/raw.out"
if command -v photorec >/dev/null && [ "${SKIP_PHOTOREC:-0}" != 1 ]; then
    rm -rf "$work/photorec"
    mkdir -p "$work/photorec"
    # PhotoRec writes its log into the current folder: run it inside the work folder.
    read -r t_pr c_pr < <(cd "$work/photorec" && RUNS=1 timed photorec photorec /log /d "$work/photorec/out" /cmd \
        "$image" partition_none,fileopt,everything,enable,search)
    found=$(find "$work/photorec" -type f -path '*out*' | wc -l)
    row 'PhotoRec (1 run):' "$t_pr" "$c_pr"; printf '  (%s files)\n' "$found"
    printf 'Korvix all three scanners vs PhotoRec: %.1f x as fast by wall time, %.1f x by CPU time\n' \
        "$(echo "$t_pr / $t_all" | bc -l)" "$(echo "$c_pr / $c_all" | bc -l)"
    rm -rf "$work/photorec"
fi
fi  # SKIP_SPEED

# Against PhotoRec on the carving image, per type: files placed, files found
# at their sector and files recovered byte-exact by Korvix (the bytes of the
# run it gives) and by PhotoRec (the file it wrote for that sector), then each
# file's true length and the two sizes.
if command -v photorec >/dev/null && [ "${SKIP_PHOTOREC:-0}" != 1 ]; then
    rm -rf "$work/pr-carve"
    mkdir -p "$work/pr-carve"
    (cd "$work/pr-carve" && photorec /log /d "$work/pr-carve/out" /cmd "$fixtures/raw-carve.img" \
        partition_none,fileopt,everything,enable,search >/dev/null 2>&1)
    "$build/bench/raw_scan_image" "$fixtures/raw-carve.img" list > "$work/korvix-carve.txt"
    python3 - "$fixtures/raw-carve.txt" "$work/korvix-carve.txt" "$work/pr-carve" "$fixtures/raw-files" \
        "$fixtures/raw-carve.img" <<'PY'
import collections, glob, os, re, sys
manifest, korvix_list, pr_dir, files, image_path = sys.argv[1:6]
korvix = {int(l.split()[0]): int(l.split()[2]) for l in open(korvix_list)}
photorec = {}
for path in glob.glob(os.path.join(pr_dir, 'out*', 'f*')):
    m = re.match(r'f(\d+)', os.path.basename(path))
    if m:
        photorec[int(m.group(1))] = path
image = open(image_path, 'rb').read()
rows = collections.OrderedDict()
sizes = []
for line in open(manifest):
    name, _, sector, _ = line.split()[:4]
    if line.split()[4:] == ['only']:
        continue  # found only when its type is the only one selected
    sector = int(sector)
    ext = name.rsplit('.', 1)[1]
    original = open(os.path.join(files, name), 'rb').read()
    row = rows.setdefault(ext, [0, 0, 0, 0, 0])
    row[0] += 1
    k = korvix.get(sector, 0)
    if sector in korvix:
        row[1] += 1
        row[2] += image[sector * 512:sector * 512 + k] == original
    p = None
    if sector in photorec:
        row[3] += 1
        data = open(photorec[sector], 'rb').read()
        p = len(data)
        row[4] += data == original
    sizes.append((name, len(original), k, p))
print('%-5s %5s %13s %15s' % ('type', 'files', 'korvix', 'photorec'))
print('%-5s %5s %6s %6s %7s %7s' % ('', '', 'found', 'exact', 'found', 'exact'))
behind = []
for ext, (n, kf, ke, pf, pe) in rows.items():
    mark = ''
    if kf < pf or ke < pe:
        mark = '  <- PhotoRec ahead'
        behind.append(ext)
    print('%-5s %5d %6d %6d %7d %7d%s' % (ext, n, kf, ke, pf, pe, mark))
tot = [sum(r[i] for r in rows.values()) for i in range(5)]
print('%-5s %5d %6d %6d %7d %7d' % ('all', *tot))
print('types where PhotoRec is ahead: %s' % (', '.join(behind) or 'none'))
print()
print('%-16s %9s %9s %9s' % ('file', 'length', 'korvix', 'photorec'))
for name, true, k, p in sizes:
    print('%-16s %9d %9d %9s' % (name, true, k, '-' if p is None else p))
PY
    rm -rf "$work/pr-carve"
fi
