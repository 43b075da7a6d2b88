#!/bin/bash
# run-demo.sh: installs what is needed, builds, makes the demo disk image and
# recovers everything on it into build/demo-recovered, then prints a summary.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
# Only the tool: the tests' fixtures and the benchmarks are not needed here.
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
