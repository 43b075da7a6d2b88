#!/bin/bash
# quickscan_test.sh KORVIX FIXTURE_DIR: korvix quick-scan and the --lost source
# of files and recover on disks whose tables were zeroed (make-lost-fixtures.sh).
set -uo pipefail
korvix=${1:?}
fixtures=${2:?}
. "$(dirname "$0")/../support/check.sh"
work=$(mktemp -d /tmp/korvix-quickscan-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

# lost IMAGE: the lost partitions of quick-scan --json as "start sectors fs label" lines.
lost() {
    "$korvix" quick-scan "$1" --json | python3 -c '
import json, sys
doc = json.load(sys.stdin)
assert doc["probed"] > 0
for i, p in enumerate(doc["lost"], 1):
    assert p["index"] == i
    print(p["start"], p["sectors"], p["fs"], p["label"])'
}

modern=$(printf '%s\n' "2048 131072 FAT32 MODERNF32" "133120 65535 NTFS MODERNNTFS" "200704 65536 FAT16 LOGF16" \
    "268288 65535 NTFS LOGNTFS")
check "modern disk without tables" "$modern" "$(lost "$fixtures/lost-modern.img")"
check "intact table: nothing lost" "" "$(lost "$fixtures/lost-modern-intact.img")"
check "NTFS without its boot sector is not reported" "2048 131072 FAT32 MODERNF32" "$(lost "$fixtures/lost-noboot.img")"
c=16065
cyl=$(printf '%s\n' "63 144512 FAT32 CYLF32" "$((9 * c)) $((4 * c - 1)) NTFS CYLNTFS" \
    "$((13 * c + 63)) 64192 FAT16 CYLF16" "$((17 * c + 63)) $((4 * c - 64)) NTFS CYLLOGNTFS")
check "cylinder disk without tables" "$cyl" "$(lost "$fixtures/lost-cyl.img")"

out=$("$korvix" quick-scan "$fixtures/lost-modern.img" 2>&1); status=$?
check "table output status" 0 "$status"
check "table output summary" "4 lost partitions" "$(sed -n '1s/.*probed, //p' <<<"$out")"
# Progress goes to standard error only on a terminal; with --json nothing but the document.
check "json output is one document" 1 "$("$korvix" quick-scan "$fixtures/lost-modern.img" --json 2>&1 | wc -l)"

# Each lost volume opens and gives back its files byte for byte.
sum_before=$(sha256sum < "$fixtures/lost-modern.img")
for n in 1 2 3 4; do
    names=$("$korvix" files "$fixtures/lost-modern.img" --lost $n --json --quiet | python3 -c '
import json, sys
entries = [json.loads(line) for line in sys.stdin]
print(" ".join(sorted(e["path"] for e in entries if not e["dir"] and not e["path"].startswith("$"))))')
    case $n in
        1 | 3) want="data.bin docs/notes.txt readme.txt" ;;
        *) want="data.bin readme.txt" ;;
    esac
    check "files --lost $n" "$want" "$names"
    mkdir -p "$work/out$n"
    "$korvix" recover "$fixtures/lost-modern.img" --lost $n --to "$work/out$n" --quiet >/dev/null 2>"$work/err"
    check "recover --lost $n status" 0 "$?"
    for f in readme.txt data.bin docs/notes.txt; do
        # ntfscp makes no folders: the NTFS volumes hold the two top files.
        [[ " $want " == *" $f "* ]] || continue
        got=$(find "$work/out$n" -path "*/$f" -type f | head -1)
        if [ -n "$got" ] && cmp -s "$got" "$fixtures/lost-files/$n/$f"; then
            passed=$((passed + 1))
        else
            echo "FAIL: recover --lost $n: $f not recovered byte for byte"
            failures=$((failures + 1))
        fi
    done
done
check "image unchanged" "$sum_before" "$(sha256sum < "$fixtures/lost-modern.img")"

err=$("$korvix" files "$fixtures/lost-modern.img" --lost 5 --quiet 2>&1 >/dev/null); status=$?
check "missing lost partition status" 1 "$status"
check "missing lost partition message" "korvix: no lost partition 5: the quick search found 4" "$err"
"$korvix" files "$fixtures/lost-modern.img" --lost 1 --at 2048 >/dev/null 2>&1
check "--lost with --at is bad usage" 2 "$?"
err=$("$korvix" files "$fixtures/lost-modern-intact.img" --lost 1 --quiet 2>&1 >/dev/null)
check "no lost partition on an intact disk" "korvix: no lost partition 1: the quick search found 0" "$err"

check_summary
