# Shared helpers of the fixture builders. Source it; needs bash.
# Every builder writes into a temporary folder and moves the finished image
# into place, so a failed or interrupted build never leaves a half image.

set -euo pipefail
export MTOOLS_SKIP_CHECK=1

fixture_tmp=""
fixture_mount=""

fixture_cleanup() {
    if [ -n "$fixture_mount" ] && mountpoint -q "$fixture_mount" 2>/dev/null; then
        umount "$fixture_mount" || umount -l "$fixture_mount" || true
    fi
    if [ -n "$fixture_tmp" ]; then rm -rf "$fixture_tmp"; fi
}

# fixture_begin OUTPUT: makes the temporary folder beside OUTPUT.
fixture_begin() {
    mkdir -p "$(dirname "$1")"
    fixture_tmp=$(mktemp -d "$(dirname "$1")/.build.XXXXXX")
    trap fixture_cleanup EXIT
}

# fixture_text FILE LINES WORD: a text file of numbered lines.
fixture_text() {
    awk -v n="$2" -v w="$3" 'BEGIN { for (i = 1; i <= n; i++) printf "%s line %06d of %d\r\n", w, i, n }' > "$1"
}

# fixture_binary FILE BYTES SEED: deterministic pseudo-random bytes.
fixture_binary() {
    awk -v n="$2" -v seed="$3" 'BEGIN {
        x = seed; for (i = 0; i < n; i++) { x = (x * 1103515245 + 12345) % 2147483648; printf "%c", int(x / 65536) % 256 }
    }' LC_ALL=C > "$1"
}

# fixture_place DISK PARTITION_IMAGE START_SECTOR: copies a partition image into a disk image.
fixture_place() {
    dd if="$2" of="$1" bs=512 seek="$3" conv=notrunc,sparse status=none
}

# fixture_ntfs_mount IMAGE: mounts an NTFS image with ntfs-3g at a temporary folder.
fixture_ntfs_mount() {
    fixture_mount="$fixture_tmp/mnt"
    mkdir -p "$fixture_mount"
    ntfs-3g -o noatime "$1" "$fixture_mount"
}

fixture_ntfs_unmount() {
    sync
    umount "$fixture_mount"
    fixture_mount=""
}

# fixture_ntfs_mount_with IMAGE OPTIONS: like fixture_ntfs_mount, with extra ntfs-3g options.
fixture_ntfs_mount_with() {
    fixture_mount="$fixture_tmp/mnt"
    mkdir -p "$fixture_mount"
    ntfs-3g -o "noatime,$2" "$1" "$fixture_mount"
}

# fixture_ntfs_manifest MOUNT OUTPUT: one line per file and folder below MOUNT:
# path<TAB>d|f<TAB>size<TAB>creation<TAB>modification<TAB>access, the times as
# FILETIMEs (100 ns ticks since 1601) as the mounted file system reports them.
fixture_ntfs_manifest() {
    python3 - "$1" > "$2" <<'PY'
import os, struct, sys
root = sys.argv[1]
epoch = 116444736000000000
def ft(ns): return ns // 100 + epoch
for d, dirs, files in os.walk(root):
    dirs.sort(); files.sort()
    for name in dirs + files:
        p = os.path.join(d, name)
        st = os.lstat(p)
        crtime = struct.unpack('<Q', os.getxattr(p, 'system.ntfs_crtime'))[0]
        isdir = os.path.isdir(p)
        print('\t'.join([os.path.relpath(p, root), 'd' if isdir else 'f', str(0 if isdir else st.st_size),
                         str(crtime), str(ft(st.st_mtime_ns)), str(ft(st.st_atime_ns))]))
PY
}
