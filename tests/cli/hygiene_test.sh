#!/bin/bash
# hygiene_test.sh KORVIX FIXTURE_DIR: what a hostile disk or a hostile
# surrounding must not achieve: names that drive the terminal, devices that
# block for ever, wrapped numbers, and a log that empties another file.
set -uo pipefail
korvix=${1:?}
fixtures=${2:?}
. "$(dirname "$0")/../support/check.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export KORVIX_LOG="$work/korvix.log"
"$(dirname "$0")/../../tools/make-name-fixtures.sh" "$work/names" >/dev/null 2>&1
names="$work/names/names-fat.img"

# Control characters in names from the disk reach the terminal escaped.
out=$("$korvix" files "$names" --at 0 --quiet); status=$?
check "files on hostile names" 0 "$status"
check "no raw escape byte on the terminal" "" "$(printf '%s' "$out" | tr -d '\n' | grep -c $'\x1b' | grep -v '^0$')"
check "escape shown as text" "1" "$(grep -c 'ctl\\x01\\x1b\\x7f.txt' <<<"$out")"
json=$("$korvix" files "$names" --at 0 --json | grep -c 'ctl\\u0001\\u001b')
check "json keeps its own escapes" "1" "$json"

# Only regular files and block devices are devices.
mkfifo "$work/fifo"
err=$(timeout 10 "$korvix" info "$work/fifo" 2>&1 >/dev/null); status=$?
check "fifo refused, not waited on" 1 "$status"
check "fifo message" "korvix: cannot open $work/fifo: not a disk, a partition or a disk image file" "$err"
err=$("$korvix" info /dev/null 2>&1 >/dev/null); check "character device refused" 1 "$?"
: >"$work/empty.img"
err=$("$korvix" info "$work/empty.img" 2>&1 >/dev/null); status=$?
check "empty image status" 1 "$status"
check "empty image message" "korvix: $work/empty.img is empty" "$err"
printf 'abc' >"$work/tiny.img"
err=$("$korvix" info "$work/tiny.img" 2>&1 >/dev/null)
check "sub-sector image message" "korvix: $work/tiny.img is smaller than one 512-byte sector" "$err"

# A negative sector is bad usage, not a huge number.
"$korvix" files "$fixtures/fat16.img" --at -1 >/dev/null 2>&1; check "--at -1 is bad usage" 2 "$?"

# The log: not opened for help or bad usage, never through a symlink.
rm -f "$KORVIX_LOG"
"$korvix" --help >/dev/null
"$korvix" info >/dev/null 2>&1
check "help and bad usage leave no log" "absent" "$([ -e "$KORVIX_LOG" ] && echo present || echo absent)"
printf 'precious' >"$work/victim"
ln -s "$work/victim" "$KORVIX_LOG"
"$korvix" files "$names" --at 0 --quiet >/dev/null
check "log symlink not followed" "precious" "$(cat "$work/victim")"

check_summary
