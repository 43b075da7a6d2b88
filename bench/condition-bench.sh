#!/bin/bash
# condition-bench.sh BUILD_DIR [NTFS_IMAGE] [RAW_IMAGE]: what file conditions
# cost and how fast content is checked.
#  - the 100 000-file NTFS volume of ntfs-bench.sh (made there when missing):
#    condition_bench's tree build, walk and conditions, and the wall time of
#    `korvix files --json` (which lists every condition);
#  - an image of the RAW fixture files, each copy followed by 3 MiB of
#    pseudo-random bytes (512 MiB, made when missing): the signature search,
#    then the content check of every file it finds, in MB/s.
set -euo pipefail
build=${1:?usage: condition-bench.sh BUILD_DIR [NTFS_IMAGE] [RAW_IMAGE]}
ntfs=${2:-/tmp/korvix-ntfs-100k.img}
raw=${3:-/tmp/korvix-condition-raw.img}
here=$(cd "$(dirname "$0")" && pwd)

[ -f "$ntfs" ] || "$here/ntfs-bench.sh" /bin/true "$ntfs"
"$build/bench/condition_bench" "$ntfs" 3
for i in 1 2 3; do
    /usr/bin/time -f "korvix files --json: %e s, %M KiB" "$build/src/cli/korvix" files "$ntfs" --json > /dev/null
done

if [ ! -f "$raw" ]; then
    python3 - "$build/fixtures/raw-carve.img" "$raw" 512 <<'PY'
import random, sys
carve = open(sys.argv[1], 'rb').read()
noise = random.Random(42).randbytes(3 * 1048576)
total = int(sys.argv[3]) * 1048576
with open(sys.argv[2], 'wb') as out:
    written = 0
    while written < total:
        for part in (carve, noise):
            part = part[:total - written]
            out.write(part)
            written += len(part)
PY
fi
"$build/bench/condition_bench" --content "$raw"
