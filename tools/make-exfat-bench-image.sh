#!/bin/bash
# make-exfat-bench-image.sh OUTPUT: a 512 MiB exFAT volume (4 KiB clusters)
# holding 100 000 small files in 100 folders, made with mkfs.exfat and filled
# through an exfat-fuse mount over a loop device (run as root); every tenth
# file is deleted again so that the build meets deleted sets too.
. "$(dirname "$0")/lib/fixture-lib.sh"

out=${1:?usage: make-exfat-bench-image.sh OUTPUT}
fixture_begin "$out"
t=$fixture_tmp
loop=""
detach() {
    if [ -n "$fixture_mount" ] && mountpoint -q "$fixture_mount"; then umount "$fixture_mount"; fi
    fixture_mount=""
    if [ -n "$loop" ]; then losetup -d "$loop" || true; fi
    loop=""
}
trap 'detach; fixture_cleanup' EXIT

truncate -s 512M "$t/bench.img"
mkfs.exfat -L Bench100k -c 4K "$t/bench.img" >/dev/null
loop=$(losetup -f --show "$t/bench.img")
fixture_mount=$t/mnt
mkdir -p "$fixture_mount"
mount.exfat-fuse -o noatime "$loop" "$fixture_mount"
python3 - "$fixture_mount" <<'PY'
import os, sys
m = sys.argv[1]
for d in range(100):
    folder = f"{m}/folder {d:03}"
    os.mkdir(folder)
    for i in range(1000):
        with open(f"{folder}/file number {i:05} of folder {d:03}.txt", "w") as f:
            f.write(f"{d} {i}\n")
    for i in range(0, 1000, 10):
        os.remove(f"{folder}/file number {i:05} of folder {d:03}.txt")
PY
detach
mv "$t/bench.img" "$out"
