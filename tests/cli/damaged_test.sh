#!/bin/bash
# damaged_test.sh KORVIX FIXTURE_DIR: korvix recover on a damaged disk: a FAT16
# partition whose window runs past the end of the disk image. The big file
# that runs over the end comes back whole in length, with its bytes past the
# end as zeros, and is counted and logged as incomplete, not as written; the
# run still succeeds.
set -uo pipefail
korvix=${1:?}
fixtures=${2:?}
. "$(dirname "$0")/../support/check.sh"

work=$(mktemp -d /tmp/korvix-damaged-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
json_field() { sed -n "s/.*\"$1\":\"\{0,1\}\([^\",}]*\).*/\1/p" <<<"$out"; }

mkdir "$work/to"
out=$(KORVIX_LOG="$work/log" "$korvix" recover "$fixtures/fat16-window.img" --volume 1 --to "$work/to" --json --quiet)
check "exit status with only incomplete files" 0 $?
check "written" 1 "$(json_field written)"
check "incomplete" 1 "$(json_field incomplete)"
check "failed" 0 "$(json_field failed)"
folder=$(json_field folder)
check "big file length" $((9 * 1024 * 1024)) "$(stat -c %s "$folder/BIG.BIN")"
check "big file: real bytes up to the disk's end, zeros after" "ok" "$(python3 - "$folder/BIG.BIN" "$fixtures/big.bin" "$fixtures/fat16-window.img" <<'PY'
import os, sys
got, want = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read()
cut = len(want) - 1024 * 1024  # the fixture cuts the disk 1 MiB before the file's end
print("ok" if got[:cut] == want[:cut] and got[cut:] == bytes(len(got) - cut) else f"differs ({len(got)} bytes)")
PY
)"
check "log names the file and its zero bytes" 1 "$(grep -c "incomplete, :.*BIG.BIN: zeros .* at bytes $((9 * 1024 * 1024 - 1024 * 1024))-$((9 * 1024 * 1024 - 1))" "$work/log")"

mkdir "$work/text"
out=$(KORVIX_LOG="$work/log" "$korvix" recover "$fixtures/fat16-window.img" --volume 1 --to "$work/text" --quiet)
check "summary says incomplete" 1 "$(grep -c "1 of them are incomplete" <<<"$out")"
check_summary
