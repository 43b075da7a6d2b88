#!/bin/bash
# hostile_test.sh KORVIX FIXTURE_DIR: disks shaped to cost time, memory or
# output (tools/make-hostile-fixtures.sh) stay within bounds.
set -uo pipefail
korvix=${1:?}
. "$(dirname "$0")/../support/check.sh"
work=$(mktemp -d)
loop=""
cleanup() {
    mountpoint -q "$work/mnt" 2>/dev/null && umount "$work/mnt"
    [ -n "$loop" ] && losetup -d "$loop" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
export KORVIX_LOG="$work/korvix.log"
"$(dirname "$0")/../../tools/make-hostile-fixtures.sh" "$work/fix" 2000 1000 >/dev/null 2>&1
check "fixtures made" 0 "$?"

# 2 000 nested folders: the listing streams, one line per entry, and the
# deepest path comes out whole.
deep="$work/fix/fat16-deep.img"
"$korvix" files "$deep" --at 0 --json --quiet >"$work/deep.json"
check "deep listing status" 0 "$?"
check "deep listing: every folder and the leaf" 2001 "$(wc -l <"$work/deep.json")"
leaf=$(printf 'd/%.0s' $(seq 2000))leaf.txt
check "deepest path whole" 1 "$(grep -c "\"path\":\"$leaf\"" "$work/deep.json")"

# 1 000 sibling folders of one name (bench/hostile-bench.sh times 10 000):
# each takes the next number, every file is written, nothing is reused.
mkdir "$work/same"
summary=$("$korvix" recover "$work/fix/fat16-samename.img" --at 0 --to "$work/same" --json --quiet)
check "same names: recovery status" 0 "$?"
check "same names: every file written" 1 "$(grep -c '"written":1000,"failed":0,' <<<"$summary")"
check "same names: folders numbered" "1000 SAME_998" \
    "$(ls "$work/same/1 FAT16/P" | wc -l) $(ls "$work/same/1 FAT16/P" | sort -t_ -k2 -n | tail -1)"

# A 48 MiB FAT32 volume claiming 0xFFFFFFFF sectors and a 0xFFFFFFF0-byte
# file: no more than the device holds is written, and the file is counted
# incomplete (a 4 GiB file of zeros before).
mkdir "$work/out"
summary=$("$korvix" recover "$work/fix/fat32-hugesize.img" --at 0 --to "$work/out" --json --quiet)
check "huge size: recovery status" 0 "$?"
check "huge size: counted incomplete" 1 "$(grep -c '"incomplete":1,' <<<"$summary")"
size=$(stat -c %s "$work/out/1 FAT32/DATA.BIN")
check "huge size: output within the device" yes "$([ "$size" -le $((48 * 1024 * 1024)) ] && [ "$size" -ge 65536 ] && echo yes)"

# A destination inside the source image itself (the image mounted through a
# loop device, or by ntfs-3g straight from the file) is the same disk: refused
# unless --allow-same-disk, and the image stays as it was.
same_disk_case() {  # same_disk_case NAME MOUNT_SOURCE
    sync
    local before after status
    before=$(md5sum <"$work/src.img")
    "$korvix" recover "$work/src.img" --at 0 --to "$work/mnt" --quiet 2>/dev/null; status=$?
    sync
    after=$(md5sum <"$work/src.img")
    check "$1: refused as the same disk" 1 "$status"
    check "$1: image unchanged" "$before" "$after"
}
if command -v mkntfs >/dev/null && command -v ntfs-3g >/dev/null && [ "$(id -u)" = 0 ]; then
    truncate -s 16M "$work/src.img"
    mkntfs -F -Q -q "$work/src.img" >/dev/null 2>&1
    mkdir "$work/mnt"
    if ntfs-3g -o noatime "$work/src.img" "$work/mnt" 2>/dev/null; then
        echo hello >"$work/mnt/a.txt"
        same_disk_case "ntfs-3g on the image file"
        umount "$work/mnt"
        loop=$(losetup -f --show "$work/src.img" 2>/dev/null) || loop=""
        if [ -n "$loop" ] && ntfs-3g -o noatime "$loop" "$work/mnt" 2>/dev/null; then
            same_disk_case "ntfs-3g on a loop device"
            umount "$work/mnt"
        else
            echo "skipped: no loop device"
        fi
        [ -n "$loop" ] && losetup -d "$loop" && loop=""
    else
        echo "skipped: ntfs-3g cannot mount here"
    fi
fi

check_summary
