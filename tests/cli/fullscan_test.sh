#!/bin/bash
# fullscan_test.sh KORVIX FIXTURE_DIR: korvix full-scan, the --found source of
# files and recover, and recover --auto, on disks whose boot sectors and
# tables were zeroed or whose volumes were formatted over
# (make-fullscan-fixtures.sh).
set -uo pipefail
korvix=${1:?}
fixtures=${2:?}
. "$(dirname "$0")/../support/check.sh"
work=$(mktemp -d /tmp/korvix-fullscan-test.XXXXXX)
trap 'kill "${scan_pid:-}" 2>/dev/null; rm -rf "$work"' EXIT

# found IMAGE [ARGS...]: the partitions of full-scan --json as "index start sectors fs label suggested" lines.
found() {
    "$korvix" full-scan "$@" --json | python3 -c '
import json, sys
doc = json.load(sys.stdin)
s = doc["statistics"]
assert set(s) == {"fat_boot_records", "fat_folders", "ntfs_boot_records", "ntfs_file_records",
                  "files_identified", "total_files_found"}, s
for p in doc["partitions"]:
    assert set(p) == {"index", "start", "sectors", "fs", "label", "rank", "suggested", "files_match",
                      "folders_match", "evidence"}, p
    assert 0 <= p["rank"] <= 1
    print(p["index"], p["start"], p["sectors"], p["fs"], p["label"], str(p["suggested"]).lower())'
}

# mkntfs's volume fills the image: its backup boot sector is the disk's last sector.
boots=$("$korvix" full-scan "$fixtures/ntfs.img" --json --quiet |
    python3 -c 'import json, sys; print(json.load(sys.stdin)["statistics"]["ntfs_boot_records"])')
check "the backup boot sector in the disk's last sector counts" "2" "$boots"

check "NTFS without boot sectors, FAT16 behind it" \
    "$(printf '%s\n' "1 2048 131072 NTFS NOBOOTNTFS true" "2 133120 32768 FAT16 AFTERF16 true")" \
    "$(found "$fixtures/fullscan-noboot.img")"
check "table and boot sectors wiped" \
    "$(printf '%s\n' "1 133120 98304 NTFS WIPEDNTFS true" "2 2048 131072 FAT32 WIPEDF32 true")" \
    "$(found "$fixtures/fullscan-wiped.img")"
check "FAT32 under NTFS: the old volume is suggested, the new one only listed" \
    "$(printf '%s\n' "1 2048 131072 FAT32 OLDFAT32 true" "2 2048 131064 NTFS NEWNTFS false")" \
    "$(found "$fixtures/fullscan-fat2ntfs.img" --all | head -2)"
check "FAT32 under NTFS: suggested only by default" "1 2048 131072 FAT32 OLDFAT32 true" \
    "$(found "$fixtures/fullscan-fat2ntfs.img")"
check "NTFS under FAT32" "1 2048 278520 NTFS OLDNTFS true" "$(found "$fixtures/fullscan-ntfs2fat.img")"
check "a sector range scans only there" "1 2048 98304 NTFS WIPEDNTFS true" \
    "$(found "$fixtures/fullscan-wiped.img" --first-sector 133120 --last-sector 231423 | sed 's/ 133120 / 2048 /')"
check "json output is one document" 1 "$("$korvix" full-scan "$fixtures/fullscan-wiped.img" --json 2>&1 | wc -l)"
out=$("$korvix" full-scan "$fixtures/fullscan-wiped.img" 2>&1); status=$?
check "table output status" 0 "$status"
check "table output summary" "2 partitions found, 2 suggested" "$(sed -n '1s/.*: //p' <<<"$out")"
"$korvix" full-scan "$fixtures/fullscan-wiped.img" --first-sector 9 --last-sector 3 >/dev/null 2>&1
check "an empty range is refused" 1 "$?"

# compare_tree OUT SOURCES NAME: every file of SOURCES came back byte for byte somewhere in OUT.
compare_tree() {
    local out=$1 sources=$2 name=$3 f got
    while IFS= read -r f; do
        got=$(find "$out" -path "*/$f" -type f | head -1)
        if [ -n "$got" ] && cmp -s "$got" "$sources/$f"; then
            passed=$((passed + 1))
        else
            echo "FAIL: $name: $f not recovered byte for byte"
            failures=$((failures + 1))
        fi
    done < <(cd "$sources" && find . -type f | sed 's|^\./||' | sort)
}

# --found opens chosen partitions under one root, each in its folder.
sum_before=$(sha256sum < "$fixtures/fullscan-wiped.img")
names=$("$korvix" files "$fixtures/fullscan-wiped.img" --found 1,2 --json --quiet | python3 -c '
import json, sys
entries = [json.loads(line) for line in sys.stdin]
paths = {e["path"] for e in entries}
print(" ".join(p for p in ["1 NTFS/Docs/Reports/q1.bin", "1 NTFS/Docs/gone.bin", "2 FAT32/DOCS/REPORTS/Q2.BIN"] if p in paths))
print(" ".join(sorted(e["path"] for e in entries if e["deleted"] and not e["dir"] and e["path"].startswith("1 NTFS/"))))')
check "files --found 1,2" "$(printf '%s\n' "1 NTFS/Docs/Reports/q1.bin 1 NTFS/Docs/gone.bin 2 FAT32/DOCS/REPORTS/Q2.BIN" \
    "1 NTFS/Docs/gone.bin 1 NTFS/gone.txt")" "$names"
"$korvix" files "$fixtures/fullscan-wiped.img" --found 3 --quiet >/dev/null 2>"$work/err"
check "files --found out of range" 1 "$?"
check "files --found out of range says why" "korvix: no found partition 3: 'korvix full-scan --all' lists 2" "$(cat "$work/err")"
mkdir "$work/found"
"$korvix" recover "$fixtures/fullscan-wiped.img" --found 1,2 --to "$work/found" --quiet >/dev/null
check "recover --found status" 0 "$?"
compare_tree "$work/found" "$fixtures/fullscan-files/wiped-ntfs" "recover --found (NTFS)"
compare_tree "$work/found" "$fixtures/fullscan-deleted/wiped-ntfs" "recover --found (deleted NTFS files)"
compare_tree "$work/found" "$fixtures/fullscan-files/wiped-fat" "recover --found (FAT32)"

# --auto: nobody says where to look.
for case in "noboot noboot" "wiped wiped-ntfs" "wiped wiped-fat" "fat2ntfs fat2ntfs" "ntfs2fat ntfs2fat"; do
    read -r image files <<<"$case"
    rm -rf "$work/auto" && mkdir "$work/auto"
    "$korvix" recover "$fixtures/fullscan-$image.img" --auto --to "$work/auto" --quiet >/dev/null
    check "recover --auto $image status" 0 "$?"
    compare_tree "$work/auto" "$fixtures/fullscan-files/$files" "recover --auto $image ($files)"
    [ -d "$fixtures/fullscan-deleted/$files" ] &&
        compare_tree "$work/auto" "$fixtures/fullscan-deleted/$files" "recover --auto $image (deleted $files)"
done
rm -rf "$work/auto" && mkdir "$work/auto"
folders=$("$korvix" recover "$fixtures/fullscan-wiped.img" --auto --to "$work/auto" --json --quiet | python3 -c '
import json, sys
doc = json.load(sys.stdin)
print(doc["origin"], len(doc["volumes"]))')
check "recover --auto: each volume in its own folder" "full scan 2" "$folders"
check "recover --auto: two folders" 2 "$(find "$work/auto" -mindepth 1 -maxdepth 1 -type d | wc -l)"
"$korvix" recover "$fixtures/fullscan-wiped.img" --auto --found 1 --to "$work/auto" --quiet >/dev/null 2>&1
check "recover --auto refuses a chosen source" 1 "$?"
# An older FAT32 inside the table's newer one, and a disk of nothing but
# carvable files (tools/make-auto-fixtures.sh): each volume says which
# stage found it; --no-full-scan never reads the whole disk.
for case in "undernew:partition table,full scan" "undernew --no-full-scan:partition table" "raw:signature search"; do
    args=${case%%:*}
    rm -rf "$work/auto" && mkdir "$work/auto"
    # shellcheck disable=SC2086
    stages=$("$korvix" recover "$fixtures/auto-${args%% *}.img" ${args#"${args%% *}"} --auto --to "$work/auto" --json --quiet |
        python3 -c 'import json, sys; print(",".join(v["found_by"] for v in json.load(sys.stdin)["volumes"]))')
    check "recover --auto $args: the stage of each volume" "${case#*:}" "$stages"
done
# The signature search of --auto looks only for the --types asked for.
for case in "jpg:12" "png:0"; do
    rm -rf "$work/auto" && mkdir "$work/auto"
    "$korvix" recover "$fixtures/auto-raw.img" --auto --types "${case%%:*}" --to "$work/auto" --quiet >/dev/null 2>&1
    check "recover --auto --types ${case%%:*}: files written" "${case#*:}" "$(find "$work/auto" -type f | wc -l)"
done
rm -rf "$work/auto" && mkdir "$work/auto"
"$korvix" recover "$fixtures/auto-undernew.img" --auto --to "$work/auto" --quiet >/dev/null
compare_tree "$work/auto" "$fixtures/auto-files/old32" "recover --auto: the older volume under the new one"
compare_tree "$work/auto" "$fixtures/auto-files/new" "recover --auto: the new volume"
check "the source image is never written" "$sum_before" "$(sha256sum < "$fixtures/fullscan-wiped.img")"

# An NTFS quick-formatted over by an NTFS of another cluster size
# (tools/make-ntfs-over-ntfs-fixtures.sh): each volume in its own folder with
# its own files; an old file whose clusters the new volume took is counted
# and logged as overwritten, never as merely incomplete.
rm -rf "$work/auto" && mkdir "$work/auto"
summary=$(KORVIX_LOG="$work/over.log" "$korvix" recover "$fixtures/ntfs-overntfs.img" --auto --to "$work/auto" --json --quiet)
check "recover --auto over NTFS: status" 0 "$?"
check "recover --auto over NTFS: both volumes, by their stages" "partition table,full scan 0" "$(python3 -c '
import json, sys
doc = json.loads(sys.argv[1])
print(",".join(v["found_by"] for v in doc["volumes"]), doc["incomplete"])' "$summary")"
new_folder=$(python3 -c 'import json, sys; print(json.loads(sys.argv[1])["volumes"][0]["folder"])' "$summary")
old_folder=$(python3 -c 'import json, sys; print(json.loads(sys.argv[1])["volumes"][1]["folder"])' "$summary")
check "recover --auto over NTFS: the new volume holds only its files" \
    "$(cd "$fixtures/ntfs-overntfs-files/new" && find . -type f | sort)" "$(cd "$new_folder" && find . -type f | sort)"
compare_tree "$new_folder" "$fixtures/ntfs-overntfs-files/new" "recover --auto over NTFS (new)"
marked=0
while IFS= read -r f; do
    if cmp -s "$old_folder/$f" "$fixtures/ntfs-overntfs-files/old/$f"; then
        passed=$((passed + 1))
    elif grep -qF "overwritten, :$old_folder/$f:" "$work/over.log"; then
        marked=$((marked + 1))
    else
        echo "FAIL: recover --auto over NTFS (old): $f differs and is not logged as overwritten"
        failures=$((failures + 1))
    fi
done < <(cd "$fixtures/ntfs-overntfs-files/old" && find . -type f | sed 's|^\./||' | sort)
check "recover --auto over NTFS: overwritten files counted" "$marked" "$(python3 -c '
import json, sys; print(json.loads(sys.argv[1])["overwritten"])' "$summary")"

# Ctrl-C during the pass stops within a block and still lists what was found:
# the NTFS at the start of a large, mostly empty disk.
cp --sparse=always "$fixtures/fullscan-noboot.img" "$work/big.img"
truncate -s 200G "$work/big.img"
"$korvix" full-scan "$work/big.img" --json --all > "$work/cancel.json" 2>/dev/null &
scan_pid=$!
sleep 2
kill -INT "$scan_pid"
start=$(date +%s%N)
wait "$scan_pid"
status=$?
elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
scan_pid=
check "cancelled scan status" 1 "$status"
check "cancelled scan lists what it found" "True NOBOOTNTFS" "$(python3 -c '
import json, sys
doc = json.load(open(sys.argv[1]))
print(doc.get("cancelled"), " ".join(p["label"] for p in doc["partitions"] if p["start"] == 2048))' "$work/cancel.json")"
# One block is 1000 sectors; a second is a generous bound on a loaded machine.
check "cancel stops within a block" 1 "$([ "$elapsed_ms" -lt 1000 ] && echo 1 || echo "0 ($elapsed_ms ms)")"

check_summary
