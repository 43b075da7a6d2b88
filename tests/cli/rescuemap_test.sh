#!/bin/bash
# rescuemap_test.sh KORVIX FIXTURE_DIR: an image made by a rescue tool, with
# its map. A FAT16 volume (mkfs.fat + mcopy) whose file crosses sectors that
# the map (written by ddrescuelog) marks bad, and whose image holds leftover
# bytes there, as an image written over an old file does. The map beside the
# image is found and said so; the file comes back incomplete with exactly the
# map's ranges as zeros, never the leftover bytes; the full scan's --map-out
# lists exactly those sectors again (read back by ddrescuelog), and so does
# the scan's finished state when reopened; a malformed map is refused with
# its line; recover --auto reads through a map named with --map.
set -uo pipefail
korvix=${1:?}
. "$(dirname "$0")/../support/check.sh"
for tool in mkfs.fat mcopy ddrescuelog python3; do
    command -v $tool >/dev/null || { echo "SKIP: $tool missing"; exit 0; }
done

work=$(mktemp -d /tmp/korvix-rescuemap-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
img=$work/rescued.img
python3 -c "import os,sys; sys.stdout.buffer.write(os.urandom(300 * 1024))" >"$work/DATA.BIN"
truncate -s 16M "$img"
mkfs.fat -F 16 -n RESCUED "$img" >/dev/null
mcopy -i "$img" "$work/DATA.BIN" ::DATA.BIN
# Where the file lies: its content is unique in the image.
start=$(python3 - "$img" "$work/DATA.BIN" <<'PY'
import sys
image, data = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read()
print(image.find(data[:4096]) // 512)
PY
)
# Bad: file sectors 20..23 and 100 (bytes 10240-12287 and 51200-51711).
printf '%s\n' $((start + 20)) $((start + 21)) $((start + 22)) $((start + 23)) $((start + 100)) >"$work/bad.txt"
ddrescuelog -c-+ "$img.map" <"$work/bad.txt"
python3 - "$img" "$work/bad.txt" <<'PY'
import sys
with open(sys.argv[1], 'r+b') as f:
    for line in open(sys.argv[2]):
        f.seek(int(line) * 512)
        f.write(b'\xAA' * 512)
PY

mkdir "$work/to"
out=$(KORVIX_LOG="$work/log" "$korvix" recover "$img" --at 0 --to "$work/to" --json --quiet 2>"$work/err")
check "exit status with an incomplete file" 0 $?
check "the map beside the image is said, once" 1 "$(grep -c "through the rescue map $img.map found beside it" "$work/err")"
check "one incomplete file" 1 "$(sed -n 's/.*"incomplete":\([0-9]*\).*/\1/p' <<<"$out")"
check "missing ranges are the map's" 1 \
    "$(tr -d '\r' <"$work/log" | grep -c 'DATA.BIN: zeros .* at bytes 10240-12287, 51200-51711$')"
# "ok" when the recovered file $1 holds zeros in the holes and the file's bytes elsewhere.
holes_zeroed() {
    python3 - "$1" "$work/DATA.BIN" <<'PY'
import sys
got, want = open(sys.argv[1], 'rb').read(), bytearray(open(sys.argv[2], 'rb').read())
want[10240:12288] = bytes(2048)
want[51200:51712] = bytes(512)
print("ok" if got == bytes(want) else "differs")
PY
}
folder=$(sed -n 's/.*"folder":"\([^"]*\)".*/\1/p' <<<"$out")
check "zeros in the holes, the file's bytes elsewhere" "ok" "$(holes_zeroed "$folder/DATA.BIN")"

# The full scan reads through the map too: what it lists unreadable is the map's bad sectors.
"$korvix" full-scan "$img" --map "$img.map" --map-out "$work/out.map" --json --quiet >"$work/scan.json" 2>/dev/null
check "full scan exit status" 0 $?
check "unreadable sectors counted" "5 2" \
    "$(python3 -c 'import json,sys; u=json.load(open(sys.argv[1]))["unreadable"]; print(u["sectors"], u["areas"])' "$work/scan.json")"
check "--map-out lists the same sectors (ddrescuelog)" "$(cat "$work/bad.txt")" "$(ddrescuelog -l- "$work/out.map")"
check "--map-out reads back as a map" 0 "$("$korvix" info "$img" --map "$work/out.map" >/dev/null 2>&1; echo $?)"

# A finished scan's state keeps what could not be read: reopened without
# reading the disk, it counts and maps the same sectors.
"$korvix" full-scan "$img" --map "$img.map" --state "$work/scan.state" --quiet >/dev/null 2>&1
"$korvix" full-scan "$img" --map "$img.map" --state "$work/scan.state" --map-out "$work/reopened.map" --json --quiet \
    >"$work/reopened.json" 2>/dev/null
check "reopened state and --map-out: exit status" 0 $?
check "reopened state: unreadable sectors counted" "5 2" \
    "$(python3 -c 'import json,sys; u=json.load(open(sys.argv[1]))["unreadable"]; print(u["sectors"], u["areas"])' "$work/reopened.json")"
check "reopened state: --map-out as the scan's" "$(cat "$work/out.map")" "$(cat "$work/reopened.map")"

printf '0 + 1\n0 0x400 +\n0x200 0x200 -\n' >"$work/bad.map"
err=$("$korvix" info "$img" --map "$work/bad.map" 2>&1 >/dev/null)
check "malformed map refused" 1 $?
check "error names the line" 1 "$(grep -c "bad.map: line 3: blocks overlap or are out of order" <<<"$err")"

# recover --auto reads through a map named on the command line (none lies
# beside the image now): the file over the holes is incomplete, not complete
# with the leftover bytes.
mv "$img.map" "$work/rescue.log"
mkdir "$work/auto"
out=$(KORVIX_LOG="$work/autolog" "$korvix" recover "$img" --auto --map "$work/rescue.log" --to "$work/auto" --json \
    --quiet 2>"$work/err")
check "--auto exit status" 0 $?
check "--auto: one incomplete file" 1 "$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["incomplete"])' "$out")"
check "--auto: missing ranges are the map's" 1 \
    "$(tr -d '\r' <"$work/autolog" | grep -c 'DATA.BIN: zeros .* at bytes 10240-12287, 51200-51711$')"
folder=$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["volumes"][0]["folder"])' "$out")
check "--auto: zeros in the holes" "ok" "$(holes_zeroed "$folder/DATA.BIN")"
err=$("$korvix" recover "$img" --auto --map "$work/bad.map" --to "$work/auto" --quiet 2>&1 >/dev/null)
check "--auto: malformed map refused" 1 $?
check "--auto: error names the line" 1 "$(grep -c "bad.map: line 3: blocks overlap or are out of order" <<<"$err")"
check_summary
