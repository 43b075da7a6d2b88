#!/bin/bash
# cli_test.sh KORVIX FIXTURE_DIR: the command line's contract, end to end.
set -uo pipefail
korvix=${1:?}
fixtures=${2:?}
demo="$fixtures/demo.img"
failures=0 passed=0

check() {  # check NAME EXPECTED ACTUAL
    if [ "$2" == "$3" ]; then
        passed=$((passed + 1))
    else
        echo "FAIL: $1: expected [$2], got [$3]"
        failures=$((failures + 1))
    fi
}

out=$("$korvix" info "$demo" --json); status=$?
check "info exit status" 0 "$status"
check "info json" "{\"device\":\"$demo\",\"sectors\":229376,\"bytes\":117440512,\"kind\":\"image\",\"bus\":\"File\",\"vendor\":\"\",\"product\":\"demo.img\",\"revision\":\"\",\"serial\":\"\"}" "$out"

out=$("$korvix" info "$demo"); status=$?
check "info table exit status" 0 "$status"
check "info table size line" "Size:     112.0 MiB (229376 sectors)" "$(grep '^Size:' <<<"$out")"

err=$("$korvix" info /nonexistent/disk.img 2>&1 >/dev/null); status=$?
check "missing device status" 1 "$status"
check "missing device message" "korvix: cannot open /nonexistent/disk.img: No such file or directory" "$err"

"$korvix" info 2>/dev/null; check "missing argument status" 2 "$?"
"$korvix" frobnicate 2>/dev/null; check "unknown subcommand status" 2 "$?"
"$korvix" info disk:x 2>/dev/null; check "bad disk index status" 1 "$?"
out=$("$korvix" --version); check "version" "korvix 0.1.0" "$out"
"$korvix" --help >/dev/null; check "help status" 0 "$?"

echo "$passed passed, $failures failed"
[ "$failures" -eq 0 ]
