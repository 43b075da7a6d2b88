#!/bin/bash
# hostile_test.sh KORVIX FIXTURE_DIR: disks shaped to cost time, memory or
# output (tools/make-hostile-fixtures.sh) stay within bounds.
set -uo pipefail
korvix=${1:?}
. "$(dirname "$0")/../support/check.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KORVIX_LOG="$work/korvix.log"
"$(dirname "$0")/../../tools/make-hostile-fixtures.sh" "$work/fix" 2000 >/dev/null 2>&1
check "fixtures made" 0 "$?"

# 2 000 nested folders: the listing streams, one line per entry, and the
# deepest path comes out whole.
deep="$work/fix/fat16-deep.img"
"$korvix" files "$deep" --at 0 --json --quiet >"$work/deep.json"
check "deep listing status" 0 "$?"
check "deep listing: every folder and the leaf" 2001 "$(wc -l <"$work/deep.json")"
leaf=$(printf 'd/%.0s' $(seq 2000))leaf.txt
check "deepest path whole" 1 "$(grep -c "\"path\":\"$leaf\"" "$work/deep.json")"

check_summary
