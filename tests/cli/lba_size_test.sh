#!/bin/bash
# lba_size_test.sh KORVIX FIXTURE_DIR: tables in 1024- and 2048-byte LBAs
# (tools/make-lba-size-fixtures.sh): found without --sector-size, read with
# it, every entry with its table type, and the volumes' files recovered.
set -uo pipefail
korvix=${1:?}
fixtures=${2:?}
. "$(dirname "$0")/../support/check.sh"

work=$(mktemp -d /tmp/korvix-lba-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

# entries IMAGE ARGS...: "start fs label table_type" per partition, one a line.
entries() {
    "$korvix" partitions "$fixtures/$1" --json "${@:2}" | python3 -c '
import json, sys
doc = json.load(sys.stdin)
print(doc["sector_size"])
for p in doc["partitions"]:
    print(p["start"], p["fs"], p["label"], p["table_type"], p["type_name"])'
}

for image in lba1024-gpt.img lba2048-gpt.img lba1024-mbr.img lba2048-mbr.img; do
    size=$(awk -F'\t' -v i="$image" '$1 == i { print $2; exit }' "$fixtures/lba.list")
    expected=$(awk -F'\t' -v i="$image" '$1 == i { print $3, $5, $6, $7 }' "$fixtures/lba.list")
    got=$(entries "$image")
    check "$image sector size found" "$size" "$(head -1 <<<"$got")"
    check "$image entries" "$expected" "$(tail -n +2 <<<"$got" | cut -d' ' -f1-4)"
    got=$(entries "$image" --sector-size "$size")
    check "$image entries with --sector-size" "$expected" "$(tail -n +2 <<<"$got" | cut -d' ' -f1-4)"
    for volume in 1 2; do
        rm -rf "$work/rec" && mkdir -p "$work/rec"
        "$korvix" recover "$fixtures/$image" --volume "$volume" --quiet --to "$work/rec" >/dev/null
        check "$image volume $volume recovered" 0 "$?"
        got=$(find "$work/rec" -type f -name notes.txt | head -1)
        cmp -s "$got" "$fixtures/lba.src/notes.txt"
        check "$image volume $volume notes.txt byte-exact" 0 "$?"
    done
done
# The names partition tools give the types.
check "gpt type names" "Microsoft basic data|Linux filesystem" \
    "$(entries lba2048-gpt.img | tail -n +2 | cut -d' ' -f5- | paste -sd'|')"
check "mbr type names" "W95 FAT16 (LBA)|HPFS/NTFS/exFAT" \
    "$(entries lba1024-mbr.img | tail -n +2 | cut -d' ' -f5- | paste -sd'|')"

check_summary
