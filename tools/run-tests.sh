#!/bin/bash
# run-tests.sh: installs what is needed, builds and runs every test: the
# normal build, the engine tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, and each fuzz target briefly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"

echo "== normal build"
"$root/tools/build.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure -j "$(nproc)")

echo "== sanitizer build (ASan + UBSan)"
"$root/tools/build.sh" "$root/build-san" -DKORVIX_SANITIZE=ON -DKORVIX_CLI=OFF -DKORVIX_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=Debug -DKORVIX_FIXTURE_DIR="$root/build/fixtures"
(cd "$root/build-san" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j "$(nproc)")

echo "== fuzz targets"
CXX=clang++ "$root/tools/build.sh" "$root/build-fuzz" -DKORVIX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
"$root/fuzz/run-all.sh" "$root/build-fuzz/fuzz" "${KORVIX_FUZZ_SECONDS:-10}"
