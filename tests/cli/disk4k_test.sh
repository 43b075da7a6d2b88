#!/bin/bash
# disk4k_test.sh KORVIX FIXTURE_DIR: 4K-native disks end to end: the images
# of tools/make-4kn-disk-fixtures.sh, and one of them as a loop device of
# 4096-byte sectors when losetup can make one (root).
set -uo pipefail
korvix=${1:?}
fixtures=${2:?}
. "$(dirname "$0")/../support/check.sh"

work=$(mktemp -d /tmp/korvix-disk4k-test.XXXXXX)
loop=""
dynloops=()
cleanup() {
    if [ -n "$loop" ]; then losetup -d "$loop"; fi
    for l in "${dynloops[@]}"; do losetup -d "$l"; done
    rm -rf "$work"
}
trap cleanup EXIT

# json_of TEXT FIELD: a number field of a one-line JSON document.
json_of() { sed -n "s/.*\"$2\":\([0-9]*\).*/\1/p" <<<"$1"; }

# files_and_recover LABEL DEVICE ARGS...: every file disk4k.files names for
# the device's image is listed with its size and recovered byte-exact.
files_and_recover() {
    local label=$1 device=$2 image=$3
    shift 3
    while IFS=$'\t' read -r name volume path source; do
        [ "$name" = "$image" ] || continue
        local size out
        size=$(stat -c %s "$fixtures/disk4k.src/$source")
        out=$("$korvix" files "$device" --volume "$volume" --json "$@")
        check "$label volume $volume $path listed" 1 "$(grep -F "\"path\":\"$path\"," <<<"$out" | grep -c "\"size\":$size,")"
        rm -rf "$work/rec"
        mkdir -p "$work/rec"
        "$korvix" recover "$device" --volume "$volume" --quiet --to "$work/rec" --mask "$(basename "$path")" "$@" >/dev/null
        check "$label volume $volume $path status" 0 "$?"
        local got
        got=$(find "$work/rec" -type f -name "$(basename "$path")" | head -1)
        cmp -s "$got" "$fixtures/disk4k.src/$source"
        check "$label volume $volume $path byte-exact" 0 "$?"
    done < "$fixtures/disk4k.files"
}

# --- Images: the LBA size detected, or given --------------------------------
out=$("$korvix" partitions "$fixtures/disk4k-gpt.img" --json)
check "gpt sector_size" 4096 "$(json_of "$out" sector_size)"
check "gpt first start" 2048 "$(sed -n 's/.*"index":1,"start":\([0-9]*\).*/\1/p' <<<"$out")"
out=$("$korvix" partitions "$fixtures/disk4k-gpt.img")
check "gpt says which size" 1 "$(grep -c 'table read in 4096-byte LBAs (GPT header at byte 4096)' <<<"$out")"
out=$("$korvix" partitions "$fixtures/disk4k-mbr.img" --json --sector-size 4096)
check "mbr sector_size given" 4096 "$(json_of "$out" sector_size)"
check "mbr logical in place" 1 "$(grep -c '"start":69632,"sectors":8192,"fs":"FAT12","label":"LOG4KFAT"' <<<"$out")"
out=$("$korvix" partitions "$fixtures/parts-mbr.img" --json)
check "512-byte disk sector_size" 512 "$(json_of "$out" sector_size)"
out=$("$korvix" info "$fixtures/disk4k-gpt.img" --json)
check "info image logical" 4096 "$(json_of "$out" logical_sector_size)"
"$korvix" partitions "$fixtures/disk4k-mbr.img" --sector-size 8192 >/dev/null 2>&1
check "sector size 8192 is bad usage" 2 "$?"

files_and_recover gpt "$fixtures/disk4k-gpt.img" disk4k-gpt.img
files_and_recover mbr "$fixtures/disk4k-mbr.img" disk4k-mbr.img --sector-size 4096

# A wiped table: the quick search finds both volumes again.
cp --sparse=always "$fixtures/disk4k-mbr.img" "$work/wiped.img"
dd if=/dev/zero of="$work/wiped.img" bs=512 count=1 conv=notrunc status=none
out=$("$korvix" quick-scan "$work/wiped.img" --json --quiet)
check "wiped: lost volumes" 2 "$(grep -o '"label":"[A-Z0-9]*4KFAT"' <<<"$out" | wc -l)"

# A first partition one 4096-byte track in (LBA 63 = sector 504), its table
# wiped: the quick search probes there only on a disk of 4096-byte LBAs.
cp --sparse=always "$fixtures/disk4k-chs.img" "$work/chs.img"
dd if=/dev/zero of="$work/chs.img" bs=512 count=1 conv=notrunc status=none
out=$("$korvix" quick-scan "$work/chs.img" --json --quiet --sector-size 4096)
check "track-in volume found at 4096" 1 "$(grep -c '"start":504,.*"label":"CHS4KFAT"' <<<"$out")"
out=$("$korvix" quick-scan "$work/chs.img" --json --quiet)
check "track-in volume not probed at 512" 0 "$(grep -c 'CHS4KFAT' <<<"$out")"

# --- Dynamic disks of 4096-byte LBAs ---------------------------------------
# dynamic_files LABEL FILES DEVICE... [OPTIONS]: dynamic volume 1 of the
# members lists NOTES and BIG (names as FILES "notes.txt big.bin" spells
# them) with their sizes and recovers them byte-exact.
dynamic_files() {
    local label=$1 names=$2
    shift 2
    local out
    out=$("$korvix" files "$@" --dynamic 1 --json)
    for name in $names; do
        local source
        source=$(tr 'A-Z' 'a-z' <<<"$name")
        local size
        size=$(stat -c %s "$fixtures/dyn4k.src/$source")
        check "$label $name listed" 1 "$(grep -c "\"path\":\"$name\",\"size\":$size," <<<"$out")"
        rm -rf "$work/rec" && mkdir -p "$work/rec"
        "$korvix" recover "$@" --dynamic 1 --quiet --to "$work/rec" --mask "$name" >/dev/null
        check "$label $name recover status" 0 "$?"
        cmp -s "$(find "$work/rec" -type f -name "$name" | head -1)" "$fixtures/dyn4k.src/$source"
        check "$label $name byte-exact" 0 "$?"
    done
}
d=$fixtures
out=$("$korvix" partitions "$d/dyn4k-striped-0.img" "$d/dyn4k-striped-1.img" "$d/dyn4k-striped-2.img" --json \
    --sector-size 4096 | grep -o '"dynamic_volumes":.*' | head -1)
check "dynamic 4K striped listed" \
    '"dynamic_volumes":[{"index":1,"kind":"STRIPPED","sectors":8448,"fs":"FAT12","label":"DYN4KFAT"}]}' "$out"
out=$("$korvix" partitions "$d/dyn4k-simple-0.img" --json --sector-size 512)
check "dynamic 4K member read as 512-byte LBAs" 1 "$(grep -c '"dynamic_volumes":\[\]' <<<"$out")"
dynamic_files "dynamic 4K striped given" "NOTES.TXT BIG.BIN" \
    "$d/dyn4k-striped-0.img" "$d/dyn4k-striped-1.img" "$d/dyn4k-striped-2.img" --sector-size 4096
dynamic_files "dynamic 4K GPT mirror detected" "NOTES.TXT BIG.BIN" "$d/dyn4k-gpt-mirror-0.img" "$d/dyn4k-gpt-mirror-1.img"
out=$("$korvix" partitions "$d/dyn4k-gpt-mirror-0.img" --json)
check "dynamic 4K GPT sector_size" 4096 "$(json_of "$out" sector_size)"
check "dynamic 4K GPT is dynamic" 1 "$(grep -c '"dynamic":true' <<<"$out")"
dynamic_files "dynamic 4K NTFS RAID-5 degraded" "notes.txt big.bin" "$d/dyn4k-ntfs-raid5-0.img" "$d/dyn4k-ntfs-raid5-1.img"
dynamic_files "dynamic 4K spanned found by its PRIVHEAD" "NOTES.TXT BIG.BIN" "$d/dyn4k-spanned-0.img" "$d/dyn4k-spanned-1.img"

# --- A loop device of 4096-byte sectors -------------------------------------
if loop=$(losetup -f --show -r --sector-size 4096 "$fixtures/disk4k-gpt.img" 2>/dev/null); then
    out=$("$korvix" info "$loop" --json)
    check "loop logical" 4096 "$(json_of "$out" logical_sector_size)"
    check "loop size source" 1 "$(grep -c '"sector_size_source":"device"' <<<"$out")"
    out=$("$korvix" partitions "$loop" --json)
    check "loop sector_size" 4096 "$(json_of "$out" sector_size)"
    files_and_recover loop "$loop" disk4k-gpt.img
    losetup -d "$loop"
    # The wiped MBR disk as a 4096-byte device: the quick search, then the
    # lost FAT16 opened and recovered.
    loop=$(losetup -f --show -r --sector-size 4096 "$work/wiped.img")
    out=$("$korvix" quick-scan "$loop" --json --quiet)
    check "loop wiped: lost volumes" 2 "$(grep -o '"label":"[A-Z0-9]*4KFAT"' <<<"$out" | wc -l)"
    out=$("$korvix" files "$loop" --lost 1 --json --quiet)
    check "loop wiped: lost FAT16 lists the photo" 1 "$(grep -c '"path":"Photos/Summer photo.jpg","size":70000,' <<<"$out")"
    rm -rf "$work/rec" && mkdir -p "$work/rec"
    "$korvix" recover "$loop" --lost 1 --quiet --to "$work/rec" >/dev/null
    check "loop wiped: recover status" 0 "$?"
    cmp -s "$(find "$work/rec" -name 'Summer photo.jpg' | head -1)" "$fixtures/disk4k.src/photo.jpg"
    check "loop wiped: photo byte-exact" 0 "$?"
    # Dynamic members as devices of 4096-byte sectors: nothing given, the
    # device's sector size is the LBA size of their structures.
    for i in 0 1 2; do dynloops+=("$(losetup -f --show -r --sector-size 4096 "$d/dyn4k-ntfs-raid5-$i.img")"); done
    dynamic_files "loop dynamic 4K NTFS RAID-5" "notes.txt big.bin" "${dynloops[@]}"
else
    echo "SKIP: no loop device of 4096-byte sectors here"
fi

check_summary
