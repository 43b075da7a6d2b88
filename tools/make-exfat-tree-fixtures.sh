#!/bin/bash
# make-exfat-tree-fixtures.sh OUTDIR
#
# Populated exFAT volumes for the tree builder and recovery tests, made with
# mkfs.exfat at three cluster sizes, and once over 4096-byte sectors, and
# filled through an exfat-fuse mount
# (over a loop device: run as root, exfat-fuse wants a block device). The
# mount runs with TZ=Asia/Kolkata so that every timestamp carries a UTC
# offset (+05:30) besides its 10 ms increment.
#   exfat-tree-C.img        32 MiB volume "KorvixTree", C = 512, 4k or 64k clusters:
#                           nested folders, a 255-character name, names in
#                           several scripts, empty files and folder, a large
#                           contiguous file, fragmented files (live and
#                           deleted, the deleted one's gaps held by a live
#                           file), deleted files and a deleted folder tree.
#   exfat-tree-4kn.img      the same with 4096-byte sectors (BytesPerSectorShift
#                           12) and 32 KiB clusters, as on a 4K-native disk:
#                           mkfs.exfat has no sector-size option and takes the
#                           logical sector size of a loop device made with
#                           losetup --sector-size 4096.
#   exfat-tree-C.manifest   every live file and folder as the mount reported
#                           it: path<TAB>d|f<TAB>size<TAB>mtime<TAB>atime, the
#                           times as FILETIMEs.
#   exfat-tree-C.deleted    the deleted files and folders:
#                           path<TAB>d|f<TAB>source name in exfat-tree.src ("-" for folders).
#   exfat-tree-C.files/     the live files copied out of the mount.
#   exfat-tree.src/         the bytes written into the deleted files.
. "$(dirname "$0")/lib/fixture-lib.sh"

out=${1:?usage: make-exfat-tree-fixtures.sh OUTDIR}
mkdir -p "$out"
fixture_begin "$out/exfat-tree-4k.img"
t=$fixture_tmp
src=$t/exfat-tree.src
mkdir -p "$src"
loop=""
detach_loop() {
    if [ -n "$fixture_mount" ] && mountpoint -q "$fixture_mount"; then umount "$fixture_mount"; fi
    fixture_mount=""
    if [ -n "$loop" ]; then losetup -d "$loop" || true; fi
    loop=""
}
trap 'detach_loop; fixture_cleanup' EXIT

fixture_text "$src/notes.txt" 40 "Notes"
fixture_binary "$src/big.bin" 3000000 3
fixture_binary "$src/deleted.bin" 50000 5
fixture_text "$src/gone.txt" 3 "Gone"
fixture_binary "$src/gone.bin" 70000 7
fixture_text "$src/deep.txt" 30 "Deep"

# populate MOUNT: the same tree on every volume; files that are deleted later
# are written from $src.
populate() {
    local m=$1
    mkdir -p "$m/Docs/Reports/2026/Q1" "$m/Empty folder" "$m/Old/Sub" "$m/Scripts"
    cp "$src/notes.txt" "$m/Docs/notes.txt"
    cp "$src/notes.txt" "$m/Docs/Reports/2026/Q1/summary.txt"
    : > "$m/empty.txt"
    : > "$m/Docs/also-empty.dat"
    cp "$src/big.bin" "$m/big.bin"
    printf 'long name\n' > "$m/$(printf 'L%.0s' $(seq 1 251)).txt"
    printf 'Cyrillic\n' > "$m/Scripts/Привет мир.txt"
    printf 'Japanese\n' > "$m/Scripts/日本語のファイル.txt"
    printf 'Greek\n' > "$m/Scripts/Ελληνικά.txt"
    printf 'Arabic\n' > "$m/Scripts/ملف عربي.txt"
    printf 'Emoji\n' > "$m/Scripts/smile 😀.txt"
    # Fragmented: files grown in turn one cluster-ish piece at a time, so that
    # their clusters interleave and each needs a FAT chain.
    python3 - "$m" "$src" <<'PY'
import sys
m, src = sys.argv[1], sys.argv[2]
def grow(names, rounds, piece, seed):
    fs = [open(f"{m}/{n}", 'wb') for n in names]
    data = {n: bytearray() for n in names}
    x = seed
    for r in range(rounds):
        for f, n in zip(fs, names):
            chunk = bytearray()
            for _ in range(piece):
                x = (x * 1103515245 + 12345) % 2147483648
                chunk.append((x >> 16) & 255)
            f.write(chunk); f.flush()
            data[n] += chunk
    for f in fs: f.close()
    for n in names:
        open(f"{src}/{n.replace('/', '_')}", 'wb').write(data[n])
grow(["fragmented.bin", "Docs/keeper.bin"], 10, 70000, 21)
grow(["frag-deleted.bin", "gaps.bin"], 8, 70000, 23)
PY
    cp "$src/deleted.bin" "$m/Docs/deleted.bin"
    cp "$src/gone.txt" "$m/Old/gone.txt"
    cp "$src/gone.bin" "$m/Old/gone.bin"
    cp "$src/deep.txt" "$m/Old/Sub/deep.txt"
    sync
}

deleted_list() {
    printf 'Docs/deleted.bin\tf\tdeleted.bin\n'
    printf 'frag-deleted.bin\tf\tfrag-deleted.bin\n'
    printf 'Old\td\t-\n'
    printf 'Old/gone.txt\tf\tgone.txt\n'
    printf 'Old/gone.bin\tf\tgone.bin\n'
    printf 'Old/Sub\td\t-\n'
    printf 'Old/Sub/deep.txt\tf\tdeep.txt\n'
}

# manifest MOUNT: path, kind, size, mtime and atime as FILETIMEs.
manifest() {
    python3 - "$1" <<'PY'
import os, sys
root = sys.argv[1]
epoch = 116444736000000000
def ft(ns): return ns // 100 + epoch
for d, dirs, files in os.walk(root):
    dirs.sort(); files.sort()
    for name in dirs + files:
        p = os.path.join(d, name)
        st = os.lstat(p)
        isdir = os.path.isdir(p)
        print('\t'.join([os.path.relpath(p, root), 'd' if isdir else 'f', str(0 if isdir else st.st_size),
                         str(ft(st.st_mtime_ns)), str(ft(st.st_atime_ns))]))
PY
}

make_volume() {  # make_volume NAME CLUSTER [SECTOR_SIZE]
    local name=$1 cluster=$2 sector=${3:-512} img=$t/$1.img
    truncate -s 32M "$img"
    loop=$(losetup -f --show --sector-size "$sector" "$img")
    mkfs.exfat -L KorvixTree -c "$cluster" "$loop" >/dev/null
    fixture_mount=$t/mnt
    mkdir -p "$fixture_mount"
    TZ=Asia/Kolkata mount.exfat-fuse -o noatime "$loop" "$fixture_mount"
    populate "$fixture_mount"
    rm "$fixture_mount/Docs/deleted.bin" "$fixture_mount/frag-deleted.bin"
    rm -r "$fixture_mount/Old"
    TZ=Asia/Kolkata manifest "$fixture_mount" > "$t/$name.manifest"
    rm -rf "$t/$name.files"
    cp -r "$fixture_mount" "$t/$name.files"
    sync
    detach_loop
    deleted_list > "$t/$name.deleted"
}

make_volume exfat-tree-512 512
make_volume exfat-tree-4k 4K
make_volume exfat-tree-64k 64K
make_volume exfat-tree-4kn 32K 4096

rm -rf "$out/exfat-tree.src"
mv "$src" "$out/exfat-tree.src"
for c in 512 64k 4kn 4k; do
    rm -rf "$out/exfat-tree-$c.files"
    mv "$t/exfat-tree-$c.files" "$out/exfat-tree-$c.files"
    mv "$t/exfat-tree-$c.manifest" "$t/exfat-tree-$c.deleted" "$out/"
    mv "$t/exfat-tree-$c.img" "$out/exfat-tree-$c.img"
done
