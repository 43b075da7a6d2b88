#!/bin/bash
# exfat_cli_test.sh KORVIX FIXTURE_DIR MAKE_DYNAMIC_MEMBERS: korvix files and
# korvix recover on the populated exFAT volumes, by image and through a disk's
# partition table (--volume), a start sector (--at), the quick search (--lost)
# and a dynamic disk's simple volume (--dynamic).
set -uo pipefail
korvix=${1:?}
fixtures=${2:?}
make_members=${3:?}
. "$(dirname "$0")/../../support/check.sh"

work=$(mktemp -d /tmp/korvix-exfat-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Every live path listed once with its size, every deleted one as deleted.
for c in 512 4k 64k 4kn; do
    img=$fixtures/exfat-tree-$c.img
    out=$("$korvix" files "$img" --json); status=$?
    check "$c files status" 0 "$status"
    while IFS=$'\t' read -r path kind size mtime atime; do
        line=$(grep -F "\"path\":\"$path\"," <<<"$out" | grep -F '"deleted":false')
        check "$c $path listed live" 1 "$(grep -c . <<<"$line")"
        [ "$kind" = f ] && check "$c $path size" 1 "$(grep -c "\"size\":$size," <<<"$line")"
    done < "$fixtures/exfat-tree-$c.manifest"
    while IFS=$'\t' read -r path kind source; do
        check "$c $path listed deleted" 1 "$(grep -F "\"path\":\"$path\"," <<<"$out" | grep -c '"deleted":true')"
    done < "$fixtures/exfat-tree-$c.deleted"
done

# Recovery: live files byte-exact with their modification times (the mount
# shows whole seconds; the volume keeps 10 ms), deleted ones byte-exact.
for c in 512 64k 4kn; do
    mkdir -p "$work/rec-$c"
    "$korvix" recover "$fixtures/exfat-tree-$c.img" --quiet --to "$work/rec-$c" >/dev/null; status=$?
    check "$c recover status" 0 "$status"
    python3 - "$fixtures" "$c" "$work/rec-$c/1 exFAT" <<'PY' | while IFS= read -r line; do echo "$line"; done > "$work/compare-$c"
import os, sys
fx, c, rec = sys.argv[1:]
EPOCH = 116444736000000000
def same(name, path, expected):
    got = open(path, "rb").read() if os.path.isfile(path) else None
    print(f"PASS {name}" if got == expected else f"FAIL {c} {name}: bytes differ or missing")
for line in open(f"{fx}/exfat-tree-{c}.manifest"):
    path, kind, size, mtime, atime = line.rstrip("\n").split("\t")
    target = os.path.join(rec, path)
    if kind == "d":
        continue  # folders come with the files recovered into them
    if not os.path.exists(target) and len(os.path.basename(path)) > 250:
        # The writer shortens names that would not fit the destination's limits.
        folder = os.path.dirname(target)
        cut = [n for n in os.listdir(folder) if n.startswith(os.path.basename(path)[:200])]
        if cut: target = os.path.join(folder, cut[0])
    same(path, target, open(f"{fx}/exfat-tree-{c}.files/{path}", "rb").read())
    if os.path.exists(target):
        got = os.stat(target).st_mtime_ns // 100 + EPOCH
        ok = int(mtime) <= got < int(mtime) + 10_000_000
        print(f"PASS {path} mtime" if ok else f"FAIL {c} {path} mtime {got} for {mtime}")
for line in open(f"{fx}/exfat-tree-{c}.deleted"):
    path, kind, source = line.rstrip("\n").split("\t")
    if kind == "f":
        same(f"deleted {path}", os.path.join(rec, path), open(f"{fx}/exfat-tree.src/{source}", "rb").read())
PY
    check "$c recovered files compared" 0 "$(grep -c '^FAIL' "$work/compare-$c")"
    grep '^FAIL' "$work/compare-$c"
    check "$c comparisons made" 1 "$([ "$(grep -c '^PASS' "$work/compare-$c")" -gt 30 ] && echo 1)"
done

# The 4 KiB volume at sector 2048 of a disk, then with its table zeroed.
disk=$work/disk.img
truncate -s 40M "$disk"
printf 'label: dos\nstart=2048, size=65536, type=7\n' | sfdisk -q "$disk"
dd if="$fixtures/exfat-tree-4k.img" of="$disk" bs=512 seek=2048 conv=notrunc status=none
for source in "--volume 1" "--at 2048"; do
    # shellcheck disable=SC2086
    out=$("$korvix" files "$disk" $source); status=$?
    check "disk $source status" 0 "$status"
    check "disk $source nested file" 1 "$(grep -c ' Docs/Reports/2026/Q1/summary.txt$' <<<"$out")"
done
dd if=/dev/zero of="$disk" bs=1 seek=446 count=64 conv=notrunc status=none
out=$("$korvix" files "$disk" --lost 1); status=$?
check "disk --lost 1 status" 0 "$status"
check "disk --lost 1 deleted file" 1 "$(grep -c '^-x .* frag-deleted.bin$' <<<"$out")"
mkdir -p "$work/lost"
"$korvix" recover "$disk" --lost 1 --quiet --to "$work/lost" --mask 'frag-deleted.bin' >/dev/null
check "disk --lost 1 recover status" 0 "$?"
cmp -s "$work/lost/1 exFAT/frag-deleted.bin" "$fixtures/exfat-tree.src/frag-deleted.bin"
check "disk --lost 1 deleted fragmented file byte-exact" 0 "$?"

# The same volume as the simple volume of a dynamic disk.
"$make_members" simple "$fixtures/exfat-tree-4k.img" "$work/dyn-exfat-0.img"
out=$("$korvix" files "$work/dyn-exfat-0.img" --dynamic 1); status=$?
check "--dynamic 1 status" 0 "$status"
check "--dynamic 1 nested file" 1 "$(grep -c ' Docs/Reports/2026/Q1/summary.txt$' <<<"$out")"
mkdir -p "$work/dyn"
"$korvix" recover "$work/dyn-exfat-0.img" --dynamic 1 --quiet --to "$work/dyn" --mask 'big.bin' >/dev/null
check "--dynamic 1 recover status" 0 "$?"
cmp -s "$work/dyn/1 exFAT/big.bin" "$fixtures/exfat-tree-4k.files/big.bin"
check "--dynamic 1 large file byte-exact" 0 "$?"

check_summary
