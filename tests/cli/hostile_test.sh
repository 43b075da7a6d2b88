#!/bin/bash
# hostile_test.sh KORVIX FIXTURE_DIR: disks shaped to cost time, memory or
# output (tools/make-hostile-fixtures.sh) stay within bounds.
set -uo pipefail
korvix=${1:?}
. "$(dirname "$0")/../support/check.sh"
work=$(mktemp -d)
loop=""
inner_loop=""
cleanup() {
    mountpoint -q "$work/inner" 2>/dev/null && umount "$work/inner"
    [ -n "$inner_loop" ] && losetup -d "$inner_loop" 2>/dev/null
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

# A lost FAT32 volume claiming 0xFFFFFFFF sectors whose root points to itself
# (the quick search took minutes walking the root for a label): found, its
# files listed, KEEP.BIN whole and HUGE.BIN's claim of 0xFFFFFFF0 bytes cut
# to the 64 MiB disk, although the volume's window carries the claim.
loopdisk="$work/fix/fat32-rootloop.img"
check "looping root: quick search" "2048 129024 FAT32" \
    "$("$korvix" quick-scan "$loopdisk" --json | sed -n 's/.*"start":\([0-9]*\),"sectors":\([0-9]*\),"fs":"\([A-Z0-9]*\)".*/\1 \2 \3/p')"
check "looping root: listing" "HUGE.BIN KEEP.BIN" \
    "$("$korvix" files "$loopdisk" --lost 1 --json --quiet | sed -n 's/.*"path":"\([^"]*\)".*/\1/p' | sort | xargs)"
mkdir "$work/loop"
summary=$("$korvix" recover "$loopdisk" --lost 1 --to "$work/loop" --json --quiet)
check "looping root: recovery status" 0 "$?"
check "looping root: the huge file counted incomplete" 1 "$(grep -c '"incomplete":1,' <<<"$summary")"
check "looping root: KEEP.BIN whole" "$(md5sum <"$work/fix/rootloop-keep.bin")" "$(md5sum <"$(find "$work/loop" -name KEEP.BIN)")"
size=$(stat -c %s "$(find "$work/loop" -name HUGE.BIN)")
check "looping root: HUGE.BIN within the disk" yes "$([ "$size" -le $((64 * 1024 * 1024)) ] && echo yes)"

# NTFS claiming 2^40 sectors and a $MFT run of 0x0FFFFFFF clusters, opened at
# its place and as the quick search's window (which carries the claim): the
# $MFT is cut at the disk's end, the files are listed, the log stays small.
mft="$work/fix/ntfs-mfthuge.img"
for source in "--at 2048" "--lost 1"; do
    rm -f "$KORVIX_LOG"*
    # shellcheck disable=SC2086
    check "huge \$MFT ($source): listing" "note1.txt note2.txt note3.txt" \
        "$("$korvix" files "$mft" $source --json --quiet | sed -n 's/.*"path":"\([^"]*\)".*/\1/p' | sort | xargs)"
    check "huge \$MFT ($source): log within 16 KiB" yes "$([ "$(cat "$KORVIX_LOG"* | wc -c)" -le 16384 ] && echo yes)"
done

# 142 files whose attribute lists name 5 500 records each, half of them
# damaged and half other files' own: every readable file listed once with its
# own size, one log line per list at most (counted repeats), and the records
# of other files lend them nothing.
rm -f "$KORVIX_LOG"*
"$korvix" files "$work/fix/ntfs-attrlists.img" --at 0 --json --quiet >"$work/lists.json"
check "attribute lists: listing status" 0 "$?"
check "attribute lists: 142 files, 2750 intact others and the list" 2893 "$(wc -l <"$work/lists.json")"
check "attribute lists: f000.txt keeps its own size" 1 "$(grep -c '"path":"f000.txt","size":8,' "$work/lists.json")"
check "attribute lists: log within 16 KiB" yes "$([ "$(cat "$KORVIX_LOG"* | wc -c)" -le 16384 ] && echo yes)"
check "attribute lists: one line per list" 0 "$(grep -c 'extension record .* is damaged' "$KORVIX_LOG")"

# An EFS-encrypted file (a patched ntfs-3g volume): written as its raw backup
# stream beside the plain file, counted in the JSON summary and said in the
# text summary and the log.
efs="$work/fix/ntfs-efs.img"
mkdir "$work/efs-json" "$work/efs-text"
rm -f "$KORVIX_LOG"*
summary=$("$korvix" recover "$efs" --at 0 --to "$work/efs-json" --json --quiet)
check "encrypted: recovery status" 0 "$?"
check "encrypted: JSON count" 1 "$(grep -c '"written":2,"failed":0,"incomplete":0,"encrypted_raw_streams":1,' <<<"$summary")"
check "encrypted: raw backup stream written" "ROBS" \
    "$(dd if="$work/efs-json/1 NTFS/secret.bin" bs=1 skip=4 count=8 status=none | tr -d '\0')"
check "encrypted: the plain file as it was" 250 "$(stat -c %s "$work/efs-json/1 NTFS/plain.txt")"
check "encrypted: the log says so" 1 "$(grep -c '1 encrypted files will be saved as raw backup streams' "$KORVIX_LOG")"
text=$("$korvix" recover "$efs" --at 0 --to "$work/efs-text" --quiet)
check "encrypted: text summary" \
    "1 encrypted files are saved as their raw encrypted backup stream; import them on the original system (the one holding the key) to get them back" \
    "$(sed -n 2p <<<"$text")"
summary=$("$korvix" recover "$efs" --at 0 --to "$work/efs-text" --mask plain.txt --json --quiet)
check "encrypted: none chosen, none counted" 1 "$(grep -c '"encrypted_raw_streams":0,' <<<"$summary")"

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

# A disk as the source (a loop device standing for one) whose destination is
# a loop device over a file that lives on that disk: refused, as writing
# there writes to the disk (it was written before), while --allow-same-disk
# still lets the user go ahead.
if [ "$(id -u)" = 0 ] && command -v mkntfs >/dev/null && command -v ntfs-3g >/dev/null &&
    command -v mkfs.ext4 >/dev/null && grep -qw ext4 /proc/filesystems; then
    truncate -s 32M "$work/disk.img"
    mkntfs -F -Q -q "$work/disk.img" >/dev/null 2>&1
    mkdir -p "$work/mnt" "$work/inner"
    if loop=$(losetup -f --show "$work/disk.img" 2>/dev/null) && ntfs-3g -o noatime "$loop" "$work/mnt" 2>/dev/null; then
        echo hello >"$work/mnt/a.txt"
        truncate -s 8M "$work/mnt/inner.img"
        mkfs.ext4 -q "$work/mnt/inner.img"
        if inner_loop=$(losetup -f --show "$work/mnt/inner.img" 2>/dev/null) &&
            mount -t ext4 "$inner_loop" "$work/inner" 2>/dev/null; then
            "$korvix" recover "$loop" --at 0 --to "$work/inner" --mask a.txt --quiet 2>/dev/null
            check "loop over a file on the source disk: refused" 1 "$?"
            check "loop over a file on the source disk: nothing written" "lost+found" "$(ls "$work/inner")"
            "$korvix" recover "$loop" --at 0 --to "$work/inner" --mask a.txt --allow-same-disk --quiet >/dev/null
            check "loop over a file on the source disk: allowed when asked" "hello" "$(cat "$work/inner/1 NTFS/a.txt")"
            umount "$work/inner"
        else
            echo "skipped: cannot mount ext4 on a loop device"
        fi
        [ -n "$inner_loop" ] && losetup -d "$inner_loop" && inner_loop=""
        umount "$work/mnt"
    else
        echo "skipped: no loop device or ntfs-3g"
    fi
    [ -n "$loop" ] && losetup -d "$loop" && loop=""
fi

check_summary
