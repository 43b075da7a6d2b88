#!/bin/bash
# build.sh [DIR [CMAKE OPTIONS...]]: configures and builds with Ninja and ccache;
# KORVIX_TARGETS="a b" builds only those targets.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
shift || true
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/korvix-ccache}
# Paths relative to the checkout, so that another clone reuses the cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=1
# Configure every time: options given now must reach an existing build folder
# too (CMake keeps the earlier ones in its cache otherwise silently).
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$dir" -j "$(nproc)" ${KORVIX_TARGETS:+--target $KORVIX_TARGETS}
