#!/bin/bash
# run-demo.sh: installs what is needed, builds, makes the demo disk image and
# runs the main job on it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install-deps.sh"
"$root/tools/build.sh" "$root/build"
image="$root/build/fixtures/demo.img"
[ -f "$image" ] || "$root/tools/make-demo-image.sh" "$image"
"$root/build/src/cli/korvix" info "$image"
