#!/bin/bash
# failingdisk_test.sh KORVIX FIXTURE_DIR: a real block device with unreadable
# sectors. FUSE serves a copy of fat16.img failing every read of sectors
# 96..111 (tests/support/failing_disk.py) and a loop device makes a disk of
# it, so the reads fail in the kernel as a dying disk's do. The full scan and
# the scans under `files --found` and `recover --auto` each say once that the
# disk is failing and go on to the end; the full scan reports exactly that
# area and its --map-out names it (read back by ddrescuelog). Needs root,
# FUSE and loop devices: says "skip:" where they are missing.
set -uo pipefail
korvix=${1:?}
fixtures=${2:?}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/check.sh"

work=$(mktemp -d /tmp/korvix-failingdisk-test.XXXXXX)
loop=
cleanup() {
    [ -n "$loop" ] && losetup -d "$loop"
    mountpoint -q "$work/mnt" && umount "$work/mnt"
    rm -rf "$work"
}
trap cleanup EXIT
if [ "$(id -u)" -ne 0 ] || [ ! -e /dev/fuse ] || ! /usr/bin/python3 -c 'import fusepy' 2>/dev/null ||
    ! command -v ddrescuelog >/dev/null; then
    echo "skip: needs root, /dev/fuse, python3-fusepy and ddrescuelog"
    exit 0
fi
cp "$fixtures/fat16.img" "$work/disk.img"
mkdir "$work/mnt" "$work/out"
/usr/bin/python3 "$here/../support/failing_disk.py" "$work/disk.img" "$work/mnt" 96:16 >"$work/fuse.log" 2>&1 &
for _ in $(seq 50); do [ -e "$work/mnt/disk" ] && break; sleep 0.1; done
if ! loop=$(losetup -f --show -r "$work/mnt/disk" 2>"$work/losetup.log"); then
    loop=
    echo "skip: no loop device over a FUSE file here: $(cat "$work/losetup.log")"
    exit 0
fi

advice='the disk is failing'
"$korvix" full-scan "$loop" --map-out "$work/out.map" >"$work/scan.out" 2>"$work/scan.err"
check "full-scan exits 0" 0 $?
check "full-scan advises once" 1 "$(grep -c "$advice" "$work/scan.err")"
check "the advice names the disk" 1 "$(grep -c "ddrescue -d -n $loop" "$work/scan.err")"
check "the partition is found" 1 "$(grep -c 'FAT16' "$work/scan.out")"
check "the bad area is reported" 1 "$(grep -c '^Unreadable: 16 sectors in 1 area' "$work/scan.out")"
check "--map-out names exactly the bad sectors" "$(seq 96 111 | tr '\n' ' ')" \
    "$(ddrescuelog -b512 -l- "$work/out.map" | tr '\n' ' ')"

# The scans run for a file listing or an automatic recovery advise too.
"$korvix" files "$loop" --found 1 >"$work/found.out" 2>"$work/found.err"
check "files --found exits 0" 0 $?
check "files --found advises once" 1 "$(grep -c "$advice" "$work/found.err")"
check "files --found lists the files" 1 "$([ -s "$work/found.out" ] && echo 1)"
"$korvix" recover "$loop" --auto --to "$work/out" >/dev/null 2>"$work/auto.err"
auto_status=$?
check "recover --auto advises once" 1 "$(grep -c "$advice" "$work/auto.err")"
check "recover --auto saves the volume's files" 1 "$([ "$(find "$work/out" -type f | wc -l)" -gt 0 ] && echo 1)"

# An image of the same disk is no failing disk: no advice.
"$korvix" full-scan "$work/disk.img" >/dev/null 2>"$work/image.err"
check "an image gets no advice" 0 "$(grep -c "$advice" "$work/image.err")"
[ "$auto_status" -le 1 ] || echo "note: recover --auto exited $auto_status: $(tail -2 "$work/auto.err")"
check_summary
