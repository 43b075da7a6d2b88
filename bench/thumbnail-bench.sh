#!/bin/bash
# thumbnail-bench.sh BENCH_PROGRAM [IMAGE]: the thumbnail view over a folder
# of 500 pictures (JPEG and PNG) scrolled from top to bottom and back while
# a latency probe measures the interface thread's stalls. The image is made
# once (tools/make-preview-fixtures.sh --bench) and kept at IMAGE (default
# /tmp/korvix-thumbnails-500.img).
set -euo pipefail
bench=${1:?usage: thumbnail-bench.sh BENCH_PROGRAM [IMAGE]}
image=${2:-/tmp/korvix-thumbnails-500.img}
if [ ! -f "$image" ]; then
    "$(dirname "$0")/../tools/make-preview-fixtures.sh" --bench "$image"
fi
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bench" "$image"
