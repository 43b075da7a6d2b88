#!/bin/bash
# recover_test.sh KORVIX FIXTURE_DIR: korvix recover end to end on the FAT and
# NTFS fixtures: contents, names, folders and times against the files the
# fixtures were made from, numbered names, hostile names from the disk, and
# the refusals of an unusable destination. The source images must not change.
set -uo pipefail
korvix=${1:?}
fixtures=${2:?}
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
. "$(dirname "$0")/../support/check.sh"

work=$(mktemp -d /tmp/korvix-recover-test.XXXXXX)
mounts=()
cleanup() {
    for m in "${mounts[@]}"; do umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

# Lines "PASS name" / "FAIL name: why" from the comparison helper.
tally() {
    while IFS= read -r line; do
        case $line in
            PASS*) passed=$((passed + 1)) ;;
            *) echo "$line"; failures=$((failures + 1)) ;;
        esac
    done
}

# recover IMAGE ARGS...: korvix recover, checking that the image is byte for
# byte what it was before the first command. Sets $out, $err and $status.
declare -A image_sums
recover() {
    local image=$1
    shift
    [ -n "${image_sums[$image]:-}" ] || image_sums[$image]=$(sha256sum < "$image")
    out=$("$korvix" recover "$image" --quiet "$@" 2>"$work/stderr"); status=$?
    err=$(cat "$work/stderr")
    check "$(basename "$image") unchanged by recover $*" "${image_sums[$image]}" "$(sha256sum < "$image")"
}
# A field of the one-line JSON summary (no quotes or commas in these values).
json_field() { sed -n "s/.*\"$1\":\"\{0,1\}\([^\",}]*\).*/\1/p" <<<"$out"; }

# compare.py FIXTURES KIND RECOVERED [KIND RECOVERED...]: every expected file
# present, byte-exact, with its modification time.
cat > "$work/compare.py" <<'PY'
import os, sys, time
fx = sys.argv[1]
EPOCH = 116444736000000000

def result(ok, name, why=""):
    print(f"PASS {name}" if ok else f"FAIL {kind} {name}: {why}")

def compare(rec):
    def same_bytes(name, path, expected):
        if not os.path.isfile(path):
            return result(False, name, "not recovered")
        got = open(path, "rb").read()
        result(got == expected, name, f"{len(got)} bytes differ from the {len(expected)} expected")

    if kind == "ntfs":
        src = f"{fx}/ntfs.src"
        def source(path):
            base = os.path.basename(path)
            if path == "sparse.bin":
                data = bytearray(1 << 20)
                data[128 * 4096:128 * 4096 + 8192] = open(f"{src}/sparse-part.bin", "rb").read()
                return bytes(data)
            if path == "Docs/manyruns.bin":
                base = "Docs_manyruns.bin"
            elif base in ("summary.txt", "readme.txt"):
                base = "small.txt"
            elif base == "plan.txt":
                base = "notes.txt"
            elif base == "data.bin":
                base = "big.bin"
            elif path.startswith("Links/"):
                base = "linked.bin"
            return open(f"{src}/{base}", "rb").read()
        links = 0
        for line in open(f"{fx}/ntfs.manifest"):
            path, k, size, ctime, mtime, atime = line.rstrip("\n").split("\t")
            target = os.path.join(rec, path)
            if k == "d":
                result(os.path.isdir(target), f"folder {path}", "missing")
                continue
            # One record, 40 names: recovered under each of them.
            if path.startswith("Links/"):
                links += 1
            same_bytes(path, target, source(path))
            if os.path.exists(target):
                got = os.stat(target).st_mtime_ns
                result(got == (int(mtime) - EPOCH) * 100, f"{path} mtime", f"{got} for FILETIME {mtime}")
        result(links == 40, "hard-linked file under every name", f"{links} copies")
        for line in open(f"{fx}/ntfs.deleted"):
            path, record, name = line.rstrip("\n").split("\t")
            if name != "-":
                same_bytes(f"deleted {path}", os.path.join(rec, path), open(f"{src}/{name}", "rb").read())
    elif kind.startswith("fat"):
        files = f"{fx}/{kind}.files"
        for d, dirs, names in os.walk(files):
            for name in dirs + names:
                want = os.path.join(d, name)
                rel = os.path.relpath(want, files)
                target = os.path.join(rec, rel)
                if os.path.isdir(want):
                    result(os.path.isdir(target), f"folder {rel}", "missing")
                    continue
                same_bytes(rel, target, open(want, "rb").read())
                if os.path.exists(target):
                    # FAT keeps local time without a zone; the reader takes it as UTC.
                    a = time.strftime("%F %T", time.localtime(os.stat(want).st_mtime))
                    b = time.strftime("%F %T", time.gmtime(os.stat(target).st_mtime))
                    result(a == b, f"{rel} mtime", f"{b}, expected {a}")
        # Deleted last by the builder: their clusters were not reused.
        for path, name in [("#LDNOTE.TXT", "oldnote.txt"), ("Documents/old draft.txt", "old-draft.txt"),
                           ("Trash/trip video.mov", "trip.mov"), ("Trash/To do list.txt", "todo.txt")]:
            same_bytes(f"deleted {path}", os.path.join(rec, path), open(f"{fx}/deleted/{name}", "rb").read())

for kind, rec in zip(sys.argv[2::2], sys.argv[3::2]):
    compare(rec)
PY

# --- NTFS: resident, compressed, sparse, fragmented, deleted ---------------
mkdir -p "$work/ntfs"
recover "$fixtures/ntfs.img" --to "$work/ntfs" --json
check "ntfs status" 0 "$status"
check "ntfs folder" "$work/ntfs/1 NTFS" "$(json_field folder)"
check "ntfs nothing failed" 0 "$(json_field failed)"
compared=(ntfs "$work/ntfs/1 NTFS")

# Recovering again into the same destination never reuses the folder.
recover "$fixtures/ntfs.img" --to "$work/ntfs" --json --mask 'small.txt'
check "second run folder" "$work/ntfs/1 NTFS_000" "$(json_field folder)"
check "second run holds only the mask's file" "small.txt" \
    "$(cd "$work/ntfs/1 NTFS_000" && find . -type f -printf '%P\n')"
cmp -s "$work/ntfs/1 NTFS/small.txt" "$work/ntfs/1 NTFS_000/small.txt"
check "second run content" 0 $?

# Deleted only: the deleted files, byte-exact, and no live file.
mkdir -p "$work/deleted"
recover "$fixtures/ntfs.img" --to "$work/deleted" --json --deleted-only
check "deleted-only status" 0 "$status"
for entry in "Docs/deleted.bin deleted.bin" "Old/gone.txt deleted-small.txt" "Old/gone.bin deleted.bin"; do
    set -- $entry
    cmp -s "$work/deleted/1 NTFS/$1" "$fixtures/ntfs.src/$2"
    check "deleted-only $1" 0 $?
done
check "deleted-only skips live files" "" "$(find "$work/deleted" -name small.txt -o -name big.bin)"

# --- FAT12, FAT16, FAT32 ---------------------------------------------------
for name in fat12 fat16 fat32 fat12k2 fat16k1 fat16k4 fat32k1 fat32k4; do
    mkdir -p "$work/$name"
    recover "$fixtures/$name.img" --to "$work/$name" --json
    check "$name status" 0 "$status"
    compared+=("$name" "$(json_field folder)")
done
tally < <(python3 "$work/compare.py" "$fixtures" "${compared[@]}")

# --- Numbered names --------------------------------------------------------
# What is already there is never overwritten: the recovered file takes _000.
mkdir -p "$work/taken/1 FAT32_000"
recover "$fixtures/fat32.img" --to "$work/taken" --json --mask README.TXT
recover "$fixtures/fat32.img" --to "$work/taken" --json --mask README.TXT
check "twice: second folder" "$work/taken/1 FAT32_001" "$(json_field folder)"
check "folders after three" "1 FAT32|1 FAT32_000|1 FAT32_001" "$(ls "$work/taken" | paste -sd'|')"
check "a folder that was there stays empty" "" "$(ls -A "$work/taken/1 FAT32_000")"

# --- Hostile names from the disk -------------------------------------------
"$tools/make-name-fixtures.sh" "$work/names" >/dev/null 2>&1
check "name fixtures built" yes "$([ -f "$work/names/names-ntfs.img" ] && echo yes)"
for fs in fat ntfs; do
    image=$work/names/names-$fs.img
    [ -f "$image" ] || continue
    box=$work/box-$fs
    mkdir -p "$box/outer/dest"
    listed=$("$korvix" files "$image" --json | grep -c '"dir":false')
    recover "$image" --to "$box/outer/dest" --json
    check "$fs names status" 0 "$status"
    check "$fs names: every listed file written" "$listed" "$(json_field written)"
    top=$(json_field folder)
    check "$fs names: nothing outside the destination" "$box/outer|$box/outer/dest" \
        "$(find "$box" -mindepth 1 -not -path "$box/outer/dest/*" | sort | paste -sd'|')"
    check "$fs names: one volume folder" "$top" "$(find "$box/outer/dest" -mindepth 1 -maxdepth 1)"
    # Each file holds its own marker once; every name is a plain component.
    tally < <(python3 - "$top" "$work/names/names-$fs.ids" "$fs" <<'PY'

import os, sys
top, ids, fs = sys.argv[1:4]
known = set(open(ids).read().splitlines())
seen = []
for d, dirs, files in os.walk(top):
    for name in dirs + files:
        raw = os.fsencode(name)
        ok = len(raw) <= 255 and name not in (".", "..") and not any(b < 0x20 or b == 0x7F for b in raw)
        print(f"PASS {fs} name {name!r}" if ok else f"FAIL {fs} unsafe name {name!r}")
    for name in files:
        seen.append(open(os.path.join(d, name), encoding="utf-8", errors="replace").read().strip())
extra = [m for m in seen if m not in known]
print("PASS markers" if not extra and len(seen) == len(set(seen)) else f"FAIL {fs} markers {sorted(seen)}")
PY
    )
    # Two files of one folder named a.txt, a folder named "..".
    check "$fs names: a.txt" "korvix name 11" "$(cat "$top/a.txt")"
    check "$fs names: a_000.txt" "korvix name 12" "$(cat "$top/a_000.txt")"
    check "$fs names: folder .. stays inside" "korvix name 21" "$(cat "$top"/_..*/inside.txt)"
    check "$fs names: 255 multi-byte units shortened, extension kept" 1 \
        "$(find "$top" -maxdepth 1 -name 'éééé*.txt' | grep -c .)"
done

# --- Unusable destinations: refused before anything is written ------------
mkdir -p "$work/ro" "$work/small"
if mount -t tmpfs -o ro,size=1m korvix-test "$work/ro" 2>/dev/null; then
    mounts+=("$work/ro")
    recover "$fixtures/ntfs.img" --to "$work/ro"
    check "read-only status" 1 "$status"
    check "read-only message" "korvix: The drive is not writable!" "$err"
    check "read-only: nothing written" "" "$(ls -A "$work/ro")"
else
    echo "skipped: the read-only destination needs a tmpfs mount (root)"
fi
if mount -t tmpfs -o size=64k korvix-test "$work/small" 2>/dev/null; then
    mounts+=("$work/small")
    recover "$fixtures/ntfs.img" --to "$work/small"
    check "no space status" 1 "$status"
    check "no space message" "korvix: The free space is not enough, please select other drives!" "$err"
    check "no space: nothing written" "" "$(ls -A "$work/small")"
else
    echo "skipped: the full destination needs a tmpfs mount (root)"
fi

check_summary
