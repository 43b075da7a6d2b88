#!/bin/bash
# screenshots.sh OUTDIR: starts the desktop application under Xvfb on the
# demo disk and a disk with lost partitions, and saves one PNG per page and
# dialog reached, at 100% in OUTDIR and at 200% in OUTDIR/200.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: screenshots.sh OUTDIR}
build=${KORVIX_BUILD:-$root/build}
"$root/tools/install-deps.sh"
KORVIX_TARGETS="korvix-gui-tour korvix-gui korvix_fixtures korvix_lost_fixtures" "$root/tools/build.sh" "$build" >/dev/null
fixtures=$build/fixtures
tour=$build/tools/screenshots/korvix-gui-tour
mkdir -p "$out"
out=$(cd "$out" && pwd)
# A fresh settings folder: the tour starts in English whatever the user chose.
export XDG_CONFIG_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
export QT_QPA_PLATFORM=xcb
xvfb-run -a -s "-screen 0 1280x1024x24" "$tour" "$out" "$fixtures/demo.img" "$fixtures/lost-modern.img"
QT_SCALE_FACTOR=2 xvfb-run -a -s "-screen 0 2400x1800x24" "$tour" "$out/200" "$fixtures/demo.img" "$fixtures/lost-modern.img"
