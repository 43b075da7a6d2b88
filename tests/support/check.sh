# Shared by the shell tests: source it, call check for each expectation, and
# end with check_summary (prints "N passed, M failed"; fails when any failed).
failures=0
passed=0

check() {  # check NAME EXPECTED ACTUAL
    if [ "$2" == "$3" ]; then
        passed=$((passed + 1))
    else
        echo "FAIL: $1: expected [$2], got [$3]"
        failures=$((failures + 1))
    fi
}

check_summary() {
    echo "$passed passed, $failures failed"
    [ "$failures" -eq 0 ]
}
