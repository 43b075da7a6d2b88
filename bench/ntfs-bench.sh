#!/bin/bash
# ntfs-bench.sh BENCH_PROGRAM [IMAGE]: builds the tree of an NTFS volume with
# 100 000 files and reports records per second and peak memory. The image is
# made once (mkntfs + ntfs-3g, a few minutes) and kept at IMAGE
# (default /tmp/korvix-ntfs-100k.img).
set -euo pipefail
bench=${1:?usage: ntfs-bench.sh BENCH_PROGRAM [IMAGE]}
image=${2:-/tmp/korvix-ntfs-100k.img}

if [ ! -f "$image" ]; then
    . "$(dirname "$0")/../tools/lib/fixture-lib.sh"
    fixture_begin "$image"
    truncate -s 768M "$fixture_tmp/v.img"
    mkntfs -F -Q -q -c 4096 -L BENCH100K "$fixture_tmp/v.img" >/dev/null 2>&1
    fixture_ntfs_mount "$fixture_tmp/v.img"
    # 100 folders of 1000 files; every tenth file holds 5000 bytes (non-resident).
    python3 - "$fixture_mount" <<'PY'
import os, sys
m = sys.argv[1]
small, big = b"x" * 200, b"y" * 5000
for d in range(100):
    folder = os.path.join(m, f"folder{d:03d}")
    os.mkdir(folder)
    for f in range(1000):
        with open(os.path.join(folder, f"file{f:04d}.dat"), "wb") as out:
            out.write(big if f % 10 == 0 else small)
PY
    fixture_ntfs_unmount
    mv "$fixture_tmp/v.img" "$image"
fi
/usr/bin/time -v "$bench" "$image" 2> >(grep -E "Maximum resident|Elapsed" >&2)
