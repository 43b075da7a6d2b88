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
check "full-scan counts the selected types" "JPG=3 PNG=1 HTM=3 ZIP=1" "$counts"
check "an unknown type is refused" "1" "$("$korvix" full-scan "$image" --types jpg,xyz >/dev/null 2>&1; echo $?)"

listing=$("$korvix" files "$image" --raw --types jpg,mp4,wav | grep -o 'Raw Files.*' | sort)
expected=$(printf '%s\n' "Raw Files/" "Raw Files/JPEG Graphics file(.jpg.jpeg)/" \
    "Raw Files/JPEG Graphics file(.jpg.jpeg)/FILE001.JPG" "Raw Files/JPEG Graphics file(.jpg.jpeg)/FILE002.JPG" \
    "Raw Files/JPEG Graphics file(.jpg.jpeg)/FILE003.JPG" \
    "Raw Files/MP4/" "Raw Files/MP4/FILE001.MP4" \
    "Raw Files/WAV/" "Raw Files/WAV/FILE001.WAV" | sort)
check "files --raw lists the selected types" "$expected" "$listing"

mkdir -p "$work/out"
"$korvix" recover "$image" --raw --types jpg,png,zip,pdf,mp4,mov,asf,mp3,avi,rar,rtf,tif,gz,tar,htm --to "$work/out" \
    >/dev/null 2>&1
# Files are numbered in start-sector order: large.jpg lies before photo.jpg.
for pair in "JPEG Graphics file(.jpg.jpeg)/FILE001.JPG large.jpg" "JPEG Graphics file(.jpg.jpeg)/FILE002.JPG photo.jpg" \
    "JPEG Graphics file(.jpg.jpeg)/FILE003.JPG progressive.jpg" "PNG/FILE001.PNG picture.png" \
    "Zip compression file(.zip)/FILE001.ZIP bundle.zip" "PDF/FILE001.PDF report.pdf" "MP4/FILE001.MP4 clip.mp4" \
    "ASF/FILE001.ASF clip.asf" "MP3/FILE001.MP3 tagged24.mp3" "MP3/FILE002.MP3 tone.mp3" \
    "MP3/FILE003.MP3 untagged.mp3" "AVI/FILE001.AVI clip.avi" "RAR/FILE001.RAR bundle.rar" \
    "RTF/FILE001.RTF letter.rtf" "RTF/FILE002.RTF memo.rtf" "TIF/FILE001.TIF pages.tif" "TIF/FILE002.TIF scan.tif" \
    "GZ/FILE001.GZ data.gz" "GZ/FILE002.GZ notes.gz" "TAR/FILE001.TAR bundle.tar" "HTM/FILE001.HTM index.htm" \
    "HTM/FILE002.HTM page.htm"; do
    recovered=${pair% *}
    original=${pair##* }
    got=$(find "$work/out" -path "*Raw Files/$recovered" | head -1)
    check "recover --raw: $original byte-exact" "same" \
        "$([ -n "$got" ] && cmp -s "$got" "$fixtures/raw-files/$original" && echo same || echo "differs ($got)")"
done

small=$("$korvix" files "$image" --raw --types htm --max-raw-size 1000 | grep -c 'FILE')
check "files larger than --max-raw-size are cut, not dropped" "3" "$small"

# A file whose header claims more than the disk holds: a BMP cut by the end of
# an image. What the disk holds is written, and the file counts as incomplete
# (never written whole with zeros past the disk's end).
truncate -s 1M "$work/cut.img"
dd if="$fixtures/raw-files/bitmap.bmp" of="$work/cut.img" bs=512 seek=2040 conv=notrunc status=none
truncate -s 1M "$work/cut.img"
mkdir -p "$work/cut-out"
incomplete=$("$korvix" recover "$work/cut.img" --raw --types bmp --to "$work/cut-out" --json --quiet 2>/dev/null |
    python3 -c 'import json, sys; print(json.load(sys.stdin)["incomplete"])')
check "recover --raw: a file past the disk's end is incomplete" "1" "$incomplete"
cut=$(find "$work/cut-out" -name 'FILE001.BMP' | head -1)
check "recover --raw: only what the disk holds is written" "4096 same" \
    "$(stat -c %s "$cut" 2>/dev/null) $(cmp -s -n 4096 "$cut" "$fixtures/raw-files/bitmap.bmp" && echo same)"

# Nothing to carve: the answer is about the disk, not about chosen partitions.
truncate -s 4M "$work/blank.img"
mkdir -p "$work/blank-out"
said=$("$korvix" recover "$work/blank.img" --raw --to "$work/blank-out" --quiet 2>&1 >/dev/null)
check "recover --raw on a blank disk says so about the disk" "korvix: no files were found on the disk by their contents" "$said"
check_summary
