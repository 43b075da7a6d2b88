#!/bin/bash
# ntfs_names_cli_test.sh KORVIX FIXTURE_DIR: the volumes of
# tools/make-ntfs-names-fixtures.sh through the command line: hard links under
# every name and marked as one record, odd names listed as on disk, and the
# whole volume recovered byte for byte as ntfs-3g reads it.
set -uo pipefail
korvix=${1:?}
fixtures=${2:?}
. "$(dirname "$0")/../../support/check.sh"

work=$(mktemp -d /tmp/korvix-ntfs-names-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

out=$("$korvix" files "$fixtures/ntfs-names.img" --at 0 --json); status=$?
check "files status" 0 "$status"
record=$(cut -f2 "$fixtures/ntfs-names.records")
check "the three links of one record" \
    "Alpha/linked.bin $record 3|Beta/Deep/another name.bin $record 3|Shared/linked.bin $record 3" \
    "$(python3 -c '
import json, sys
rows = [json.loads(l) for l in sys.stdin]
print("|".join(sorted("%s %s %s" % (r["path"], r["record"], r["links"]) for r in rows if r.get("links", 1) > 1)))' <<<"$out")"
for path in 'Odd/time 12:30.txt' 'Odd/back\\slash.txt' 'Odd/pipe|name.txt' 'Odd/a:b|c\\d.bin' '$Extend/$RmMetadata/$Deleted'; do
    check "listed as on disk: $path" 1 "$(grep -cF "\"path\":\"$path\"," <<<"$out")"
done

# The whole volume, recovered: every file ntfs-3g reads, with its bytes.
mkdir -p "$work/rec"
res=$("$korvix" recover "$fixtures/ntfs-names.img" --at 0 --quiet --json --to "$work/rec"); status=$?
check "recover status" 0 "$status"
folder=$(sed -n 's/.*"folder":"\([^"]*\)".*/\1/p' <<<"$res")
python3 - "$fixtures/ntfs-names.expected" "$folder" > "$work/compare.txt" <<'PY'
import os, sys
expected, rec = sys.argv[1], sys.argv[2]
for d, dirs, files in os.walk(expected):
    for name in files:
        rel = os.path.relpath(os.path.join(d, name), expected)
        if "%3A" in rel:
            continue  # named streams: only with --streams
        target = rel if not rel.startswith("$RmMetadata") else "$Extend/" + rel
        path = os.path.join(rec, target)
        ok = os.path.isfile(path) and open(path, "rb").read() == open(os.path.join(expected, rel), "rb").read()
        print(("same " if ok else "DIFFERENT ") + rel)
PY
check "recovered files as ntfs-3g reads them" "" "$(grep -v '^same ' "$work/compare.txt")"
check "files compared" 11 "$(grep -c '^same ' "$work/compare.txt")"

# Named data streams: listed as FILE:STREAM with --streams, and written
# beside their file as FILE%3ASTREAM.
out=$("$korvix" files "$fixtures/ntfs-names.img" --at 0 --json --streams)
check "streams listed" "$(cut -f1-3 "$fixtures/ntfs-names.streams" | tr '\t' ' ' | sort | paste -sd'|')" \
    "$(python3 -c '
import json, sys
rows = [json.loads(l) for l in sys.stdin]
print("|".join(sorted("%s %s %s" % (r["path"].rsplit(":", 1)[0], r["stream"], r["size"]) for r in rows if "stream" in r)))' <<<"$out")"
check "stream path" 1 "$(grep -cF '"path":"report.doc:Zone.Identifier",' <<<"$out")"
check "no streams without --streams" 0 "$("$korvix" files "$fixtures/ntfs-names.img" --at 0 --json | grep -c '"stream"')"
mkdir -p "$work/streams"
res=$("$korvix" recover "$fixtures/ntfs-names.img" --at 0 --quiet --json --streams --to "$work/streams"); status=$?
check "recover --streams status" 0 "$status"
folder=$(sed -n 's/.*"folder":"\([^"]*\)".*/\1/p' <<<"$res")
for stream in 'report.doc%3AZone.Identifier' 'report.doc%3Abig' 'report.doc'; do
    cmp -s "$folder/$stream" "$fixtures/ntfs-names.expected/$stream"
    check "recovered $stream" 0 "$?"
done

# The $MFT named from an extension record: the volume opens.
"$korvix" files "$fixtures/ntfs-bigmft.img" --at 0 > "$work/bigmft.txt"; status=$?
check "big \$MFT status" 0 "$status"
check "big \$MFT files" "$(grep -c . "$fixtures/ntfs-bigmft.manifest")" "$(grep -vc '^-x\|^dx' "$work/bigmft.txt")"

check_summary
