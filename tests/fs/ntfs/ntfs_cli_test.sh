#!/bin/bash
# ntfs_cli_test.sh KORVIX FIXTURE_DIR: korvix files on NTFS volumes.
set -uo pipefail
korvix=${1:?}
fixtures=${2:?}
. "$(dirname "$0")/../../support/check.sh"

out=$("$korvix" files "$fixtures/ntfs.img" --at 0 --json); status=$?
check "files exit status" 0 "$status"
check "small.txt line" '{"path":"small.txt","size":162,"dir":false,"deleted":false,"raw":false,"compressed":false,"encrypted":false,' \
    "$(grep '"path":"small.txt"' <<<"$out" | sed 's/"mtime".*//')"
check "compressed" 'true' "$(grep '"path":"Compressed/notes.txt"' <<<"$out" | sed 's/.*"compressed":\([a-z]*\).*/\1/')"
check "nested folder" 1 "$(grep -c '"path":"Docs/Reports/2026/Q1/summary.txt"' <<<"$out")"

out=$("$korvix" files "$fixtures/ntfs.img" --at 0 --json --deleted-only); status=$?
check "deleted-only status" 0 "$status"
check "deleted-only paths" "Docs/deleted.bin Old Old/gone.bin Old/gone.txt filler1.bin" \
    "$(sed 's/^{"path":"\([^"]*\)".*/\1/' <<<"$out" | sort | tr '\n' ' ' | sed 's/ $//')"
check "deleted state" 5 "$(grep -c '"deleted":true.*"state":1[,}]' <<<"$out")"

# The demo disk's NTFS partition starts at sector 83968.
out=$("$korvix" files "$fixtures/demo.img" --at 83968 --json); status=$?
check "demo ntfs status" 0 "$status"
check "demo ntfs file" 1 "$(grep -c '"path":"Documents/Reports/Annual report 2026.txt"' <<<"$out")"

# The cut image lists what it still holds, or fails cleanly.
"$korvix" files "$fixtures/ntfs-truncated.img" --at 0 >/dev/null 2>&1
status=$?
check "truncated image status" yes "$([ "$status" -le 1 ] && echo yes || echo "$status")"

check_summary
