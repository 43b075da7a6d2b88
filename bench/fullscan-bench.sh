#!/bin/bash
# fullscan-bench.sh KORVIX [WORKDIR]: the full scan's throughput.
#
# 1. A 2 GiB disk holding a FAT32 and an NTFS volume (sfdisk, mkfs.fat +
#    mtools, mkntfs + ntfs-3g) filled with ~1.7 GiB of files, read once so
#    that it sits in the page cache; then, in the same run:
#      - korvix full-scan (FAT and NTFS scanners): MB/s and peak memory,
#      - cat IMAGE > /dev/null: the ceiling of reading the cached image,
#      - PhotoRec's whole-disk signature scan of the same image.
# 2. A 64 GiB sparse disk with the same two volumes at its start: MB/s and
#    peak memory, to show that memory does not grow with the disk.
# The images are made once and kept in WORKDIR (default /tmp/korvix-fullscan-bench).
set -euo pipefail
korvix=${1:?usage: fullscan-bench.sh KORVIX [WORKDIR]}
work=${2:-/tmp/korvix-fullscan-bench}
mkdir -p "$work"
work=$(cd "$work" && pwd)
image=$work/disk-2g.img
sparse=$work/disk-64g.img
export MTOOLS_SKIP_CHECK=1

if [ ! -f "$image" ]; then
    . "$(dirname "$0")/../tools/lib/fixture-lib.sh"
    fixture_begin "$image"
    t=$fixture_tmp
    truncate -s 2G "$t/disk.img"
    sfdisk -q "$t/disk.img" <<PARTS
label: dos
start=2048, size=2048000, type=c
start=2050048, size=2140000, type=7
PARTS
    # Files of assorted sizes with incompressible contents.
    mkdir -p "$t/files"
    for i in $(seq 1 40); do head -c $((i * 400000)) /dev/urandom > "$t/files/data$i.bin"; done
    for i in $(seq 1 200); do head -c $((i * 300)) /dev/urandom > "$t/files/small$i.dat"; done
    truncate -s $((2048000 * 512)) "$t/p.img" && mkfs.fat -F 32 -n BENCHF32 "$t/p.img" >/dev/null
    mmd -i "$t/p.img" ::/DATA
    mcopy -i "$t/p.img" "$t"/files/* ::/DATA/
    fixture_place "$t/disk.img" "$t/p.img" 2048 && rm "$t/p.img"
    truncate -s $((2140000 * 512)) "$t/p.img"
    mkntfs -F -Q -q -L BENCHNTFS -p 2050048 -H 255 -S 63 "$t/p.img" 2>/dev/null
    fixture_ntfs_mount "$t/p.img"
    mkdir "$fixture_mount/Data" && cp "$t"/files/* "$fixture_mount/Data/"
    fixture_ntfs_unmount
    fixture_place "$t/disk.img" "$t/p.img" 2050048 && rm "$t/p.img"
    mv "$t/disk.img" "$image"
fi
if [ ! -f "$sparse" ]; then
    # The 2 GiB disk's two volumes at the start of a 64 GiB disk.
    cp --sparse=always "$image" "$sparse.tmp"
    truncate -s 64G "$sparse.tmp"
    mv "$sparse.tmp" "$sparse"
fi

# IMAGES_ONLY=1: only make the images (for bench/image-formats-bench.sh).
[ "${IMAGES_ONLY:-0}" = 1 ] && exit 0

bytes=$(stat -c %s "$image")
cat "$image" > /dev/null  # into the page cache

# measure NAME COMMAND...: "wall-seconds cpu-seconds peak-KiB" of a command (output discarded).
# The machine may be shared: CPU seconds (user + system) show the work
# itself, wall seconds what a user waits.
measure() {
    local name=$1
    shift
    /usr/bin/time -f "%e %U %S %M" -o "$work/$name.time" "$@" > "$work/$name.out" 2>/dev/null || true
    python3 -c 'import sys; e, u, s, m = open(sys.argv[1]).read().split()[-4:]; print(e, float(u) + float(s), m)' "$work/$name.time"
}

read -r k_wall k_cpu k_mem < <(measure korvix "$korvix" full-scan "$image" --json --quiet)
cp "$work/korvix.out" "$work/scan.json"
read -r c_wall c_cpu c_mem < <(measure cat cat "$image")
rm -rf "$work/photorec" && mkdir "$work/photorec"
# PhotoRec writes its log into the current folder: run it inside the work folder.
read -r p_wall p_cpu p_mem < <(cd "$work/photorec" && measure photorec photorec /log /d "$work/photorec/out" /cmd "$image" \
    partition_none,fileopt,everything,enable,search)
read -r s_wall s_cpu s_mem < <(measure sparse "$korvix" full-scan "$sparse" --json --quiet)
s_bytes=$(stat -c %s "$sparse")

python3 - "$bytes" "$k_wall" "$k_cpu" "$k_mem" "$c_wall" "$c_cpu" "$p_wall" "$p_cpu" "$p_mem" "$s_bytes" "$s_wall" \
    "$s_cpu" "$s_mem" "$work/scan.json" "$(nproc)" "$(cut -d' ' -f1 /proc/loadavg)" <<'PY'
import json, sys
b, kw, kc, km, cw, cc, pw, pc, pm, sb, sw, sc, sm = (float(x) for x in sys.argv[1:14])
mb = b / 1e6
print(f"machine: {sys.argv[15]} cores, load average {sys.argv[16]} before the run")
print(f"2 GiB page-cached image ({mb:.0f} MB)      wall s   MB/s (wall)   CPU s   MB/s (CPU)   peak")
def row(name, w, c, m=None):
    peak = f"{m / 1024:6.1f} MiB" if m else ""
    print(f"  {name:18} {w:8.2f} {mb / w:10.0f}   {c:8.2f} {mb / c:10.0f}   {peak}")
row("korvix full-scan", kw, kc, km)
row("cat > /dev/null", cw, cc)
row("photorec", pw, pc, pm)
print(f"  full scan vs cat:      {kw / cw:.2f}x the wall time, {kc / cc:.2f}x the CPU time")
print(f"  full scan vs photorec: {pw / kw:.1f}x as fast by wall time, {pc / kc:.1f}x by CPU time")
print(f"64 GiB sparse image ({sb / 1e9:.1f} GB): full-scan {sw:.1f} s wall ({sb / 1e6 / sw:.0f} MB/s), "
      f"{sc:.1f} s CPU ({sb / 1e6 / sc:.0f} MB/s), peak {sm / 1024:.1f} MiB")
doc = json.load(open(sys.argv[14]))
print("  found on the 2 GiB image:", ", ".join(f'{p["fs"]} {p["label"]} at {p["start"]}' for p in doc["partitions"]))
PY
