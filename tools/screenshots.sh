#!/bin/bash
# screenshots.sh OUTDIR: starts the desktop application under Xvfb with a
# small window manager (openbox, for the windows' frames and titles) on the
# demo disk, a disk with lost partitions and a volume of pictures and text
# files (thumbnails and the preview window), and saves one PNG per page and
# dialog reached, at 100% in OUTDIR and at 200% in OUTDIR/200, then in German,
# Japanese and simplified Chinese in OUTDIR/de, ja and zh-CN. The disks are
# offered from /tmp/korvix-demo, so that the pictures show no build folder.
# Run as root, the tour runs in a mount namespace of its own in which /home
# holds only a made-up user's folders: the destination dialog's folder tree
# then shows the saving into "/home/alex/Recovered files" with nothing of
# this machine around it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:?usage: screenshots.sh OUTDIR}
if [ -z "${KORVIX_TOUR_NAMESPACE:-}" ] && [ "$(id -u)" = 0 ] && unshare -m --propagation private true 2>/dev/null; then
    KORVIX_TOUR_NAMESPACE=1 exec unshare -m --propagation private "$0" "$@"
fi
build=${KORVIX_BUILD:-$root/build}
"$root/tools/install-deps.sh"
if ! command -v openbox >/dev/null; then
    echo "screenshots: needs a window manager for the windows' frames: apt-get install openbox" >&2
    exit 1
fi
KORVIX_TARGETS="korvix-gui-tour korvix-gui korvix_fixtures korvix_lost_fixtures korvix_preview_fixtures" "$root/tools/build.sh" "$build" >/dev/null
fixtures=$build/fixtures
tour=$build/tools/screenshots/korvix-gui-tour
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The disks under names a user would give them, in a folder of their own.
disks=/tmp/korvix-demo
mkdir -p "$disks"
rm -rf "$disks/saved"  # an earlier tour's destination, without a namespace
ln -sf "$fixtures/demo.img" "$disks/demo.img"
ln -sf "$fixtures/lost-modern.img" "$disks/lost-partitions.img"
ln -sf "$fixtures/preview.img" "$disks/pictures.img"

# A fresh settings folder: the tour starts in English whatever the user chose.
export XDG_CONFIG_HOME=$(mktemp -d)
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT

# The made-up home folder (only inside the namespace: the tmpfs goes with it).
if [ -n "${KORVIX_TOUR_NAMESPACE:-}" ]; then
    mount -t tmpfs -o size=64g,mode=0755 korvix-tour-home /home
    for folder in Backups Camera Desktop Documents Downloads Music Pictures Projects "Recovered files" Templates Videos; do
        mkdir -p "/home/alex/$folder"
    done
    export HOME=/home/alex
    export KORVIX_TOUR_DESTINATION="/home/alex/Recovered files"
else
    echo "screenshots: not root (or no mount namespace): the destination dialog shows this machine's /tmp" >&2
fi
export QT_QPA_PLATFORM=xcb
# No browser under Xvfb: Help shows the manual in the program itself.
export KORVIX_OPEN_COMMAND=false

# run_tour SCREEN OUTDIR: the tour on its own X server, beside openbox.
run_tour() {
    xvfb-run -a -s "-screen 0 $1x24" bash -c '
        openbox --sm-disable >/dev/null 2>&1 &
        wm=$!
        sleep 1
        "$@"
        status=$?
        kill "$wm" 2>/dev/null
        exit $status' tour "$tour" "$2" "$disks/demo.img" "$disks/lost-partitions.img" "$disks/pictures.img"
}
run_tour 1280x1024 "$out"
# Each run saves into an empty destination.
if [ -n "${KORVIX_TOUR_DESTINATION:-}" ]; then
    rm -rf "${KORVIX_TOUR_DESTINATION:?}"/*
fi
QT_SCALE_FACTOR=2 run_tour 2400x2000 "$out/200"
# The longer German texts and the CJK fonts, at 100%, in OUTDIR/de, ja, zh-CN.
for language in 1031:de 1041:ja 2052:zh-CN; do
    if [ -n "${KORVIX_TOUR_DESTINATION:-}" ]; then
        rm -rf "${KORVIX_TOUR_DESTINATION:?}"/*
    fi
    KORVIX_TOUR_LANGUAGE=${language%%:*} run_tour 1280x1024 "$out/${language#*:}"
done
