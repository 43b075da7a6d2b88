#!/bin/bash
# run-all.sh DIR SECONDS [FIXTURES]: runs every fuzz_* program in DIR for
# SECONDS each, their corpora first seeded from the fixture images in FIXTURES.
set -euo pipefail
dir=${1:?usage: run-all.sh DIR SECONDS [FIXTURES]}
seconds=${2:-20}
fixtures=${3:-}
if [ -n "$fixtures" ]; then
    python3 "$(dirname "$0")/seed-corpora.py" "$fixtures" "$dir/corpus"
fi
# Leaks the libraries themselves make on corrupt input are listed, not ours.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
status=0
passed=0
failed=0
for target in "$dir"/fuzz_*; do
    [ -x "$target" ] || continue
    name=$(basename "$target")
    corpus="$dir/corpus/$name"
    mkdir -p "$corpus"
    echo "fuzzing $name for ${seconds}s"
    limits="-rss_limit_mb=4096"
    # Whole tree builds on small inputs: memory that outgrows the input fails.
    [ "$name" = fuzz_tree_list ] && limits="-rss_limit_mb=1024 -malloc_limit_mb=256"
    # shellcheck disable=SC2086
    if ! "$target" -max_total_time="$seconds" $limits -print_final_stats=0 "$corpus" \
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
