#!/bin/bash
# fat_cli_test.sh KORVIX FIXTURE_DIR: korvix files on FAT volumes, end to end.
set -uo pipefail
korvix=${1:?}
fixtures=${2:?}
. "$(dirname "$0")/../../support/check.sh"

for name in fat12 fat16 fat32 fat12k2 fat16k1 fat16k4 fat32k1 fat32k4; do
    out=$("$korvix" files "$fixtures/$name.img" --json); status=$?
    check "$name exit status" 0 "$status"
    # Every live path mdir listed appears once, not deleted.
    while IFS=$'\t' read -r kind path size mtime; do
        line=$(grep -F "\"path\":\"$path\"," <<<"$out")
        check "$name $path listed" 1 "$(grep -c . <<<"$line")"
        check "$name $path live" 1 "$(grep -c '"deleted":false' <<<"$line")"
        [ "$kind" = f ] && check "$name $path size" 1 "$(grep -c "\"size\":$size," <<<"$line")"
    done < "$fixtures/$name.list"
    deleted=$("$korvix" files "$fixtures/$name.img" --json --deleted-only)
    check "$name deleted 8.3 name" \
        "{\"path\":\"#LDNOTE.TXT\",\"size\":1680,\"dir\":false,\"deleted\":true,\"raw\":false,\"compressed\":false,\"encrypted\":false,$(grep -o '"mtime":"[^"]*","ctime":"[^"]*","atime":[^,]*' <<<"$(grep -F '"#LDNOTE.TXT"' <<<"$deleted")"),\"state\":1,\"condition\":\"good\"}" \
        "$(grep -F '"#LDNOTE.TXT"' <<<"$deleted")"
    check "$name only deleted" 0 "$(grep -c '"deleted":false' <<<"$deleted")"
done

# The FAT32 volume of the demo disk, by its start sector.
out=$("$korvix" files "$fixtures/demo.img" --at 2048); status=$?
check "demo FAT32 status" 0 "$status"
check "demo report line" "-          114000  2026-12-13T16:07:16  Documents/Reports/Annual report 2026.txt" \
    "$(grep 'Annual report' <<<"$out" | sed -E 's/[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}/2026-12-13T16:07:16/')"

# Not a FAT volume there.
"$korvix" files "$fixtures/fat16.img" --at 3 >/dev/null 2>&1
check "no volume status" 1 "$?"

check_summary
