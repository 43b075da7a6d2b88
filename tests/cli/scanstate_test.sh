#!/bin/bash
# scanstate_test.sh KORVIX FIXTURE_DIR: the full scan's --state file from the
# command line: killed with -9 in the middle of writing a checkpoint, the
# scan continues from the previous one; a finished state serves full-scan,
# files --found, files --raw and recover --auto; a foreign file is refused.
set -uo pipefail
korvix=${1:?}
fixtures=${2:?}
. "$(dirname "$0")/../support/check.sh"
work=$(mktemp -d /tmp/korvix-scanstate-test.XXXXXX)
trap 'kill -9 "${scan_pid:-}" 2>/dev/null; rm -rf "$work"' EXIT

image=$fixtures/fullscan-biglog.img
state=$work/biglog.state
"$korvix" full-scan "$image" --all --json > "$work/whole.json"

# A checkpoint at every block: the process spends most of its time writing
# them, so a kill lands in the middle of one. Each run continues the last
# complete checkpoint; a torn one would be refused.
kills=0
torn=0
refused=0
while [ "$kills" -lt 12 ] && { [ "$kills" -lt 3 ] || [ "$torn" -eq 0 ]; }; do
    "$korvix" full-scan "$image" --all --json --quiet --state "$state" --checkpoint-seconds 0 \
        > /dev/null 2> "$work/err" &
    scan_pid=$!
    sleep 0.$((3 + RANDOM % 5))
    kill -9 "$scan_pid" 2>/dev/null
    wait "$scan_pid" 2>/dev/null
    kills=$((kills + 1))
    [ -e "$work/.biglog.state.tmp" ] && torn=$((torn + 1))
    grep -q refused "$work/err" && refused=$((refused + 1))
done
check "kill -9 landed while a checkpoint was written" 1 "$((torn > 0))"
check "no checkpoint left behind by kill -9 is refused" 0 "$refused"
"$korvix" full-scan "$image" --all --json --quiet --state "$state" > "$work/resumed.json"
check "killed and continued: the uninterrupted scan's results" "$(cat "$work/whole.json")" "$(cat "$work/resumed.json")"
"$korvix" full-scan "$image" --all --state "$state" --quiet > "$work/out"
check "a finished state says so" "The results of the finished scan saved in $state" "$(head -1 "$work/out")"
# A finished state keeps its list of unreadable sectors (none here): the map
# it writes is the one an uninterrupted scan writes.
"$korvix" full-scan "$image" --state "$state" --map-out "$work/out.map" --quiet > /dev/null 2> "$work/err"
check "a finished state and --map-out: status" 0 "$?"
"$korvix" full-scan "$image" --map-out "$work/whole.map" --quiet > /dev/null 2>&1
check "a finished state and --map-out: the uninterrupted scan's map" "$(cat "$work/whole.map")" "$(cat "$work/out.map")"

# SIGTERM stops the scan like Ctrl-C, with a checkpoint.
rm -f "$state"
"$korvix" full-scan "$image" --state "$state" --quiet > "$work/out" &
scan_pid=$!
sleep 0.3
kill -TERM "$scan_pid"
wait "$scan_pid"
check "SIGTERM: the scan stops as cancelled" 1 "$?"
check "SIGTERM: the state is kept" "The scan's state is saved: the same command continues it" \
    "$(grep "state is saved" "$work/out")"
"$korvix" full-scan "$image" --all --json --quiet --state "$state" > "$work/resumed.json"
check "SIGTERM and continued: the uninterrupted scan's results" "$(cat "$work/whole.json")" "$(cat "$work/resumed.json")"

# The results of a finished state, for files and recover.
wiped=$fixtures/fullscan-wiped.img
"$korvix" files "$wiped" --found 1,2 --json --quiet > "$work/files.json"
"$korvix" files "$wiped" --found 1,2 --json --quiet --state "$work/wiped.state" > "$work/files-first.json"
"$korvix" files "$wiped" --found 1,2 --json --quiet --state "$work/wiped.state" > "$work/files-again.json"
check "files --found --state: the same files" "$(cat "$work/files.json")" "$(cat "$work/files-first.json")"
check "files --found --state, reopened: the same files" "$(cat "$work/files.json")" "$(cat "$work/files-again.json")"
mkdir "$work/auto"
"$korvix" recover "$wiped" --auto --state "$work/wiped.state" --to "$work/auto" --quiet > /dev/null
check "recover --auto --state status" 0 "$?"
check "recover --auto --state: two volumes" 2 "$(find "$work/auto" -mindepth 1 -maxdepth 1 -type d | wc -l)"
raw=$fixtures/auto-raw.img
"$korvix" files "$raw" --raw --json --quiet > "$work/raw.json"
"$korvix" full-scan "$raw" --state "$work/raw.state" --quiet > /dev/null
"$korvix" files "$raw" --raw --json --quiet --state "$work/raw.state" > "$work/raw-state.json"
check "files --raw from a full scan's state: the same files" "$(cat "$work/raw.json")" "$(cat "$work/raw-state.json")"

# Another disk's state is refused in one line, and left as it was.
cp "$work/wiped.state" "$work/copy.state"
"$korvix" full-scan "$raw" --state "$work/copy.state" --quiet > /dev/null 2> "$work/err"
check "another disk's state: status" 1 "$?"
check "another disk's state: why" "korvix: $work/copy.state refused: of another disk: 262144 sectors, this one has 40960" \
    "$(cat "$work/err")"
check "another disk's state: kept" "" "$(cmp "$work/wiped.state" "$work/copy.state")"

check_summary
