#!/bin/bash
# run-tests.sh: installs what is needed, builds and runs every test: the
# normal build, the engine tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, and each fuzz target briefly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh" all
"$root/tools/check-deps.py"
"$root/tools/check-translations.py"

echo "== normal build"
"$root/tools/build.sh" "$root/build" -DKORVIX_WERROR=ON -DKORVIX_GUI=ON -DKORVIX_TESTS=ON -DKORVIX_BENCH=ON
(cd "$root/build" && ctest --output-on-failure -j "$(nproc)")

echo "== Debian package: built from the committed tree, installed into a clean Debian 12 root"
"$root/tools/make-deb.sh" "$root/build/deb"
"$root/tests/packaging/deb_install_test.sh" "$root"/build/deb/korvix_*.deb

echo "== sanitizer build (ASan + UBSan, clang): engine tests, then each fuzz target briefly"
# One clang build serves both: the engine tests under the sanitizers and the
# libFuzzer targets (coverage instrumentation does not change the tests).
CXX=clang++ "$root/tools/build.sh" "$root/build-san" -DKORVIX_FUZZ=ON -DKORVIX_WERROR=ON -DKORVIX_CLI=OFF -DKORVIX_GUI=OFF -DKORVIX_BENCH=OFF -DKORVIX_TESTS=ON \
    -DKORVIX_FIXTURE_DIR="$root/build/fixtures"
(cd "$root/build-san" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j "$(nproc)")
"$root/fuzz/run-all.sh" "$root/build-san/fuzz" "${KORVIX_FUZZ_SECONDS:-10}" "$root/build/fixtures"
