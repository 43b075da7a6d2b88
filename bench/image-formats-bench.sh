#!/bin/bash
# image-formats-bench.sh KORVIX [WORKDIR]: the cost of reading a disk through
# an image format. The full-scan benchmark's 2 GiB disk (bench/fullscan-bench.sh
# makes it, in the same WORKDIR) converted to E01 (ewfacquire, deflate) and
# QCOW2 (qemu-img convert); then, in the same run, korvix quick-scan and
# full-scan on the raw image and on each conversion, every file page-cached
# first. Reports wall and CPU seconds and each format's time as a ratio to
# the raw image's. The conversions are made once and kept in WORKDIR.
set -euo pipefail
korvix=${1:?usage: image-formats-bench.sh KORVIX [WORKDIR]}
work=${2:-/tmp/korvix-fullscan-bench}
IMAGES_ONLY=1 "$(dirname "$0")/fullscan-bench.sh" "$korvix" "$work"
work=$(cd "$work" && pwd)
raw=$work/disk-2g.img
e01=$work/disk-2g-deflate
qcow=$work/disk-2g.qcow2

if [ ! -f "$e01.E01" ]; then
    ewfacquire -u -q -c deflate:fast -t "$e01.tmp" "$raw" >/dev/null
    for f in "$e01".tmp.E??; do mv "$f" "$e01.${f##*.}"; done
fi
[ -f "$qcow" ] || { qemu-img convert -q -f raw -O qcow2 "$raw" "$qcow.tmp" && mv "$qcow.tmp" "$qcow"; }
cat "$raw" "$e01".E?? "$qcow" > /dev/null  # into the page cache

# measure NAME COMMAND...: "wall-seconds cpu-seconds" (output discarded).
measure() {
    local name=$1
    shift
    /usr/bin/time -f "%e %U %S" -o "$work/$name.time" "$@" > "$work/$name.out" 2>/dev/null || true
    python3 -c 'import sys; e, u, s = open(sys.argv[1]).read().split()[-3:]; print(e, float(u) + float(s))' "$work/$name.time"
}

results=()
declare -A images=([raw]=$raw [e01]=$e01.E01 [qcow]=$qcow)
for kind in raw e01 qcow; do
    image=${images[$kind]}
    read -r qw qc < <(measure "quick-$kind" "$korvix" quick-scan "$image" --json --quiet)
    read -r fw fc < <(measure "full-$kind" "$korvix" full-scan "$image" --json --quiet)
    # The same partitions found through every format.
    python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); print(len(d["partitions"]))' "$work/full-$kind.out" \
        > "$work/found-$kind.txt"
    results+=("$kind $qw $qc $fw $fc $(cat "$work/found-$kind.txt")")
done

python3 - "$(stat -c %s "$raw")" "$(du -cb "$e01".E?? | tail -1 | cut -f1)" "$(stat -c %s "$qcow")" \
    "$(nproc)" "$(cut -d' ' -f1 /proc/loadavg)" "${results[@]}" <<'PY'
import sys
raw_b, e01_b, qcow_b = (int(x) for x in sys.argv[1:4])
print(f"machine: {sys.argv[4]} cores, load average {sys.argv[5]} after the run")
print(f"sizes: raw {raw_b / 2**20:.0f} MiB, E01 (deflate) {e01_b / 2**20:.0f} MiB, QCOW2 {qcow_b / 2**20:.0f} MiB")
rows = {}
for line in sys.argv[6:]:
    kind, qw, qc, fw, fc, found = line.split()
    rows[kind] = (float(qw), float(qc), float(fw), float(fc), int(found))
base = rows["raw"]
print(f"{'':6} {'quick-scan wall s':>18} {'CPU s':>7} {'ratio':>6}   {'full-scan wall s':>17} {'CPU s':>7} {'ratio':>6}   found")
for kind, (qw, qc, fw, fc, found) in rows.items():
    print(f"{kind:6} {qw:18.2f} {qc:7.2f} {qw / base[0]:5.2f}x   {fw:17.2f} {fc:7.2f} {fw / base[2]:5.2f}x   {found}")
PY
