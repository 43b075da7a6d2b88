#!/bin/bash
# condition_test.sh KORVIX FIXTURE_DIR: the condition of deleted files that
# new files partly wrote over (FAT by mtools, NTFS by ntfs-3g, exFAT by
# exfat-fuse), against what recovering them gives back. A file said good is
# recovered byte-exact; a file said overwritten has as many overwritten bytes
# as the recovered copy holds in clusters that differ from what was first
# written; "not good" finds the changed files with precision and recall of at
# least 0.95. `recover --only good` saves the good ones alone and counts them.
# --check-content finds the RAW fixtures' real files valid.
set -uo pipefail
korvix=${1:?}
fixtures=${2:?}
. "$(dirname "$0")/../support/check.sh"

work=$(mktemp -d /tmp/korvix-condition-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

for kind in fat ntfs exfat; do
    img=$fixtures/cond-$kind.img
    "$korvix" files "$img" --json --deleted-only > "$work/$kind.json"
    check "$kind files status" 0 "$?"
    mkdir -p "$work/$kind"
    "$korvix" recover "$img" --quiet --json --deleted-only --to "$work/$kind" > "$work/$kind.recover"
    check "$kind recover status" 0 "$?"
    # Every deleted file: its condition against the bytes it came back with.
    result=$(python3 - "$work/$kind.json" "$work/$kind" "$fixtures/cond-$kind.deleted" "$fixtures/cond.src" "$kind" <<'PY'
import json, os, sys
listing, out, deleted, src, kind = sys.argv[1:]
entries = {}
for line in open(listing):
    e = json.loads(line)
    entries[e['path']] = e
folder = os.path.join(out, os.listdir(out)[0])
cluster = 4096
tp = fp = fn = 0
problems = []
for line in open(deleted):
    path, name = line.rstrip('\n').split('\t')
    # FAT keeps a deleted name without its first letter.
    head, base = os.path.split(path)
    e = entries.get(path) or entries.get(os.path.join(head, '#' + base[1:]))
    if e is None:
        problems.append(path + ' not listed')
        continue
    original = open(os.path.join(src, name), 'rb').read()
    got = open(os.path.join(folder, e['path']), 'rb').read()
    changed = sum(min(cluster, len(original) - i) for i in range(0, len(original), cluster)
                  if got[i:i + cluster] != original[i:i + cluster])
    said_bad = e['condition'] != 'good'
    if e['condition'] == 'good' and got != original:
        problems.append(path + ' good but not byte-exact')
    # A deleted FAT file's clusters are a guess that steps over the last
    # cluster of a live file; where a new file ended inside it, the rest of
    # the guess is off by that cluster, so more may differ than is in use.
    exact = kind != 'fat' or e['condition'] == 'overwritten'
    bytes_in_use = e.get('overwritten_bytes', 0)
    if e['condition'] in ('overwritten', 'partly overwritten') and (
            bytes_in_use != changed if exact else not 0 < bytes_in_use <= changed):
        problems.append('%s %s bytes overwritten, %d changed' % (path, e.get('overwritten_bytes'), changed))
    if e['condition'] == 'overwritten' and changed != len(original):
        problems.append(path + ' overwritten whole but not all changed')
    truth = got != original
    tp += said_bad and truth
    fp += said_bad and not truth
    fn += truth and not said_bad
precision = tp / (tp + fp) if tp + fp else 1.0
recall = tp / (tp + fn) if tp + fn else 1.0
print('%d %d %d %.3f %.3f' % (tp, fp, fn, precision, recall))
for p in problems:
    print(p)
PY
)
    read -r tp fp fn precision recall <<<"$(head -1 <<<"$result")"
    echo "$kind: not good found $tp, wrongly $fp, missed $fn; precision $precision, recall $recall"
    check "$kind: some deleted files were written over" 1 "$([ "$tp" -gt 0 ] && echo 1)"
    check "$kind: precision of not good >= 0.95" 1 "$(python3 -c "print(int($precision >= 0.95))")"
    check "$kind: recall of not good >= 0.95" 1 "$(python3 -c "print(int($recall >= 0.95))")"
    check "$kind: conditions agree with the recovered bytes" "" "$(tail -n +2 <<<"$result")"

    # --only good: the good deleted files and nothing else, counted as good.
    good=$(grep -c '"condition":"good"' "$work/$kind.json")
    mkdir -p "$work/$kind-good"
    summary=$("$korvix" recover "$img" --quiet --json --deleted-only --only good --to "$work/$kind-good")
    check "$kind --only good saves the good files" "$good" "$(find "$work/$kind-good" -type f | wc -l)"
    check "$kind --only good counts them" "$good 0" \
        "$(python3 -c "import json,sys; c=json.loads(sys.argv[1])['conditions']; print(c['good'], c['overwritten'] + c['partly overwritten'])" "$summary")"
done

# --check-content over the carving image: the real files the signature
# search finds all read back valid, by type.
checked=$("$korvix" files "$fixtures/raw-carve.img" --raw --json --check-content 2>/dev/null | python3 -c "
import json, sys
seen = {}
for line in sys.stdin:
    e = json.loads(line)
    if not e['dir'] and e['content'] != 'not checked':
        seen.setdefault(e['path'].rsplit('.', 1)[1], set()).add(e['content'])
print(' '.join('%s:%s' % (k, ','.join(sorted(v))) for k, v in sorted(seen.items())))")
check "--check-content on the RAW files" \
    "DOC:valid GIF:valid JPG:valid MP3:valid MPP:valid PDF:valid PNG:valid PPT:valid PUB:valid VSD:valid XLS:valid ZIP:valid" \
    "$checked"

check_summary
