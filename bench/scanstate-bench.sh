#!/bin/bash
# scanstate-bench.sh BUILD_DIR [WORKDIR]: the full scan's state file on the
# full-scan benchmark's 2 GiB image (FAT32 and NTFS volumes full of files,
# made by fullscan-bench.sh), then on its 64 GiB sparse copy to show that the
# memory of a continued scan does not grow with the disk.
set -euo pipefail
build=${1:?usage: scanstate-bench.sh BUILD_DIR [WORKDIR]}
work=${2:-/tmp/korvix-fullscan-bench}
here=$(dirname "$0")
IMAGES_ONLY=1 "$here/fullscan-bench.sh" "$build/src/cli/korvix" "$work"
cat "$work/disk-2g.img" > /dev/null  # into the page cache
echo "== 2 GiB image"
"$build/bench/scan_state_bench" "$work/disk-2g.img" "$work/disk-2g.state"
echo "== 64 GiB sparse image"
"$build/bench/scan_state_bench" "$work/disk-64g.img" "$work/disk-64g.state"
