#!/bin/bash
# make-deb.sh [OUTDIR]: builds the Debian package (korvix_VERSION_ARCH.deb)
# from a clean copy of the committed tree, so that nothing uncommitted or
# left in a build folder gets in; the package lands in OUTDIR (build/deb).
# Installs what the build needs first, as the other set-up scripts do.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/deb}
# A fixed place: the shared compiler cache then serves every run.
work=${KORVIX_DEB_WORK:-${TMPDIR:-/tmp}/korvix-deb}

"$root/tools/install-deps.sh" gui
command -v dpkg-shlibdeps >/dev/null && command -v file >/dev/null && command -v git >/dev/null || {
    echo "make-deb: needs dpkg-dev, file and git (tools/install-deps.sh all)" >&2
    exit 1
}
rm -rf "$work"
mkdir -p "$work" "$out"
git clone -q "$root" "$work/src"
git -C "$work/src" checkout -q "$(git -C "$root" rev-parse HEAD)"
# The same options and the same build folder inside the tree as the tests'
# build, so that the compiler cache (paths relative to the tree) answers.
build=$work/src/build
"$work/src/tools/build.sh" "$build" -DKORVIX_WERROR=ON -DKORVIX_GUI=ON -DKORVIX_TESTS=OFF -DKORVIX_BENCH=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr
(cd "$build" && cpack -G DEB >/dev/null)
rm -f "$out"/korvix_*.deb
cp "$build"/korvix_*.deb "$out/"
rm -rf "$work"
ls "$out"/korvix_*.deb
