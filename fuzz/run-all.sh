#!/bin/bash
# run-all.sh DIR SECONDS: runs every fuzz_* program in DIR for SECONDS each.
set -euo pipefail
dir=${1:?usage: run-all.sh DIR SECONDS}
seconds=${2:-20}
status=0
passed=0
failed=0
for target in "$dir"/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus="$dir/corpus/$name"
    mkdir -p "$corpus"
    echo "fuzzing $name for ${seconds}s"
    if ! "$target" -max_total_time="$seconds" -rss_limit_mb=4096 -print_final_stats=0 "$corpus" \
        >"$dir/$name.log" 2>&1; then
        echo "FAILED: $name (log: $dir/$name.log)"
        tail -40 "$dir/$name.log"
        status=1
        failed=$((failed + 1))
    else
        passed=$((passed + 1))
    fi
done
echo "fuzz: $passed passed, $failed failed"
exit $status
