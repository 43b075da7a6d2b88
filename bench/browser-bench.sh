#!/bin/bash
# browser-bench.sh BENCH_PROGRAM [IMAGE [RUNS]]: the file browser over a
# FAT32 volume of 100 000 files: opening its folder of 10 000 files and
# checking the root, each RUNS times (default 7), medians in milliseconds.
# The image is made once (tools/make-browser-bench-image.sh, about a minute
# of CPU) and kept at IMAGE (default /tmp/korvix-browser-100k.img).
set -euo pipefail
bench=${1:?usage: browser-bench.sh BENCH_PROGRAM [IMAGE [RUNS]]}
image=${2:-/tmp/korvix-browser-100k.img}
runs=${3:-7}
if [ ! -f "$image" ]; then
    "$(dirname "$0")/../tools/make-browser-bench-image.sh" "$image"
fi
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bench" "$image" "$runs"
