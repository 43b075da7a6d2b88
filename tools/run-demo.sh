#!/bin/bash
# run-demo.sh [--gui]: installs what is needed, builds, makes the demo disk
# image and recovers everything on it into build/demo-recovered, then prints a
# summary. With --gui it starts the desktop application on the demo image
# instead (needs a desktop session: DISPLAY or WAYLAND_DISPLAY).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = "--gui" ]; then
    "$root/tools/install-deps.sh" gui
    KORVIX_TARGETS=korvix-gui "$root/tools/build.sh" "$root/build" -DKORVIX_GUI=ON
    image="$root/build/fixtures/demo.img"
    [ -f "$image" ] || "$root/tools/make-demo-image.sh" "$image"
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        echo "run-demo: --gui needs a desktop session (no DISPLAY); tools/screenshots.sh OUTDIR shows the pages without one" >&2
        exit 1
    fi
    # An image needs no administrator rights; a whole disk does (see the README).
    exec "$root/build/src/ui/app/korvix-gui" --image "$image"
fi
# Only the tool: the tests' fixtures and the benchmarks are not needed here.
"$root/tools/install-deps.sh" demo
KORVIX_TARGETS=korvix "$root/tools/build.sh" "$root/build"
image="$root/build/fixtures/demo.img"
[ -f "$image" ] || "$root/tools/make-demo-image.sh" "$image"
korvix="$root/build/src/cli/korvix"
out="$root/build/demo-recovered"
mkdir -p "$out"

"$korvix" info "$image"
echo
"$korvix" partitions "$image"
count=$("$korvix" partitions "$image" --json | grep -o '"index":' | wc -l)
for n in $(seq 1 "$count"); do
    echo
    echo "== deleted files of partition $n"
    "$korvix" files "$image" --volume "$n" --deleted-only | sed 's/^/deleted: /'
done
echo
echo "== recovering everything (korvix recover --auto)"
"$korvix" recover "$image" --auto --to "$out"
echo
echo "Recovered files are in $out"
