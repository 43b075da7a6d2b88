#!/bin/bash
# raw_test.sh KORVIX FIXTURE_DIR: the signature search on the command line over
# the RAW carving image (make-raw-fixtures.sh): full-scan's RAW counts, and
# files/recover --raw with --types and --max-raw-size.
set -uo pipefail
korvix=${1:?}
fixtures=${2:?}
. "$(dirname "$0")/../support/check.sh"
work=$(mktemp -d /tmp/korvix-raw-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
image=$fixtures/raw-carve.img

counts=$("$korvix" full-scan "$image" --json --types jpg,png,zip,htm | python3 -c '
import json, sys
doc = json.load(sys.stdin)
print(" ".join("%s=%d" % kv for kv in doc["raw_files"].items()))')
check "full-scan counts the selected types" "JPG=2 PNG=1 HTM=2 ZIP=1" "$counts"
check "an unknown type is refused" "1" "$("$korvix" full-scan "$image" --types jpg,xyz >/dev/null 2>&1; echo $?)"

listing=$("$korvix" files "$image" --raw --types jpg,mp4,wav | grep -o 'Raw Files.*' | sort)
expected=$(printf '%s\n' "Raw Files/" "Raw Files/JPEG Graphics file(.jpg.jpeg)/" \
    "Raw Files/JPEG Graphics file(.jpg.jpeg)/FILE001.JPG" "Raw Files/JPEG Graphics file(.jpg.jpeg)/FILE002.JPG" \
    "Raw Files/MP4/" "Raw Files/MP4/FILE001.MP4" \
    "Raw Files/WAV/" "Raw Files/WAV/FILE001.WAV" | sort)
check "files --raw lists the selected types" "$expected" "$listing"

mkdir -p "$work/out"
"$korvix" recover "$image" --raw --types jpg,png,zip,pdf,mp4,mov,asf,mp3,avi,rar,rtf --to "$work/out" >/dev/null 2>&1
# Files are numbered in start-sector order: large.jpg lies before photo.jpg.
for pair in "JPEG Graphics file(.jpg.jpeg)/FILE001.JPG large.jpg" "JPEG Graphics file(.jpg.jpeg)/FILE002.JPG photo.jpg" \
    "PNG/FILE001.PNG picture.png" \
    "Zip compression file(.zip)/FILE001.ZIP bundle.zip" "PDF/FILE001.PDF report.pdf" "MP4/FILE001.MP4 clip.mp4" \
    "ASF/FILE001.ASF clip.asf" "MP3/FILE001.MP3 tone.mp3" "AVI/FILE001.AVI clip.avi" "RAR/FILE001.RAR bundle.rar" \
    "RTF/FILE001.RTF letter.rtf"; do
    recovered=${pair% *}
    original=${pair##* }
    got=$(find "$work/out" -path "*Raw Files/$recovered" | head -1)
    check "recover --raw: $original byte-exact" "same" \
        "$([ -n "$got" ] && cmp -s "$got" "$fixtures/raw-files/$original" && echo same || echo "differs ($got)")"
done

small=$("$korvix" files "$image" --raw --types htm --max-raw-size 1000 | grep -c 'FILE')
check "files larger than --max-raw-size are cut, not dropped" "2" "$small"

# Nothing to carve: the answer is about the disk, not about chosen partitions.
truncate -s 4M "$work/blank.img"
mkdir -p "$work/blank-out"
said=$("$korvix" recover "$work/blank.img" --raw --to "$work/blank-out" --quiet 2>&1 >/dev/null)
check "recover --raw on a blank disk says so about the disk" "korvix: no files were found on the disk by their contents" "$said"
check_summary
