#!/bin/bash
# make-condition-fixtures.sh OUTDIR
#
# Volumes whose deleted files were then partly written over by new files, as
# happens on a disk used after a deletion: 60 files of 20 to 300 KiB are
# written into Old/, every other one deleted, and new 100 KiB files written
# into New/ until they took half as many bytes as the deletion freed, so
# that some must take clusters of deleted files. 4 KiB clusters everywhere.
#   cond-fat.img     16 MiB FAT16, filled with mtools.
#   cond-ntfs.img    16 MiB NTFS, filled through an ntfs-3g mount.
#   cond-exfat.img   16 MiB exFAT, filled through an exfat-fuse mount (over a
#                    loop device: run as root).
#   cond-KIND.deleted  the deleted files: path<TAB>source name.
#   cond.src/        the bytes first written into each file.
. "$(dirname "$0")/lib/fixture-lib.sh"

out=${1:?usage: make-condition-fixtures.sh OUTDIR}
mkdir -p "$out"
fixture_begin "$out/cond-fat.img"
t=$fixture_tmp
src=$t/cond.src
mkdir -p "$src"
loop=""
detach_loop() {
    if [ -n "$fixture_mount" ] && mountpoint -q "$fixture_mount"; then umount "$fixture_mount"; fi
    fixture_mount=""
    if [ -n "$loop" ]; then losetup -d "$loop"; fi
    loop=""
}
trap 'detach_loop; fixture_cleanup' EXIT

python3 - "$src" <<'PY'
import random, sys, os
rng = random.Random(29)
for i in range(60):
    size = rng.randrange(20 * 1024, 300 * 1024)
    with open(os.path.join(sys.argv[1], 'f%02d.bin' % i), 'wb') as f:
        f.write(rng.randbytes(size))
for i in range(120):
    with open(os.path.join(sys.argv[1], 'new%03d.bin' % i), 'wb') as f:
        f.write(rng.randbytes(100 * 1024))
PY
deleted_total=0
for i in $(seq 1 2 59); do deleted_total=$((deleted_total + $(stat -c %s "$src/$(printf f%02d.bin "$i")"))); done

deleted_list() {
    for i in $(seq 1 2 59); do printf 'Old/f%02d.bin\tf%02d.bin\n' "$i" "$i"; done
}

# fill_mounted MOUNT: the files, the deletion, the new files. The new files
# exist (empty) before the deletion so that they take no record or directory
# entry of a deleted file: only its clusters.
fill_mounted() {
    local m=$1 i=0
    mkdir "$m/Old" "$m/New"
    for i in $(seq 0 59); do cp "$src/$(printf f%02d.bin "$i")" "$m/Old/"; done
    for i in $(seq 0 119); do : > "$m/New/$(printf new%03d.bin "$i")"; done
    sync
    for i in $(seq 1 2 59); do rm "$m/Old/$(printf f%02d.bin "$i")"; done
    sync
    local stop=$(($(df -B1 --output=avail "$m" | tail -1) - deleted_total / 2))
    for i in $(seq 0 119); do
        [ "$(df -B1 --output=avail "$m" | tail -1)" -lt "$stop" ] && break
        cat "$src/$(printf new%03d.bin "$i")" > "$m/New/$(printf new%03d.bin "$i")"
        sync
    done
}

# FAT16 through mtools: mcopy, mdel, and the free space from mdir's last line.
img=$t/cond-fat.img
truncate -s 16M "$img"
mkfs.fat -F 16 -s 8 -n CONDFAT "$img" >/dev/null
mmd -i "$img" ::/Old ::/New
for i in $(seq 0 59); do mcopy -i "$img" "$src/$(printf f%02d.bin "$i")" ::/Old/; done
for i in $(seq 1 2 59); do mdel -i "$img" "::/Old/$(printf f%02d.bin "$i")"; done
fat_free() { mdir -i "$img" ::/ | grep "bytes free" | tr -dc "0-9"; }
stop=$(($(fat_free) - deleted_total / 2))
for i in $(seq 0 119); do
    [ "$(fat_free)" -lt "$stop" ] && break
    mcopy -i "$img" "$src/$(printf new%03d.bin "$i")" ::/New/
done
deleted_list > "$t/cond-fat.deleted"

# NTFS through ntfs-3g.
img=$t/cond-ntfs.img
truncate -s 16M "$img"
mkntfs -F -Q -q -c 4096 -L CONDNTFS "$img" >/dev/null 2>&1
fixture_ntfs_mount "$img"
fill_mounted "$fixture_mount"
fixture_ntfs_unmount
deleted_list > "$t/cond-ntfs.deleted"

# exFAT through exfat-fuse over a loop device.
img=$t/cond-exfat.img
truncate -s 16M "$img"
loop=$(losetup -f --show "$img")
mkfs.exfat -L CondExfat -c 4K "$loop" >/dev/null
fixture_mount=$t/mnt
mkdir -p "$fixture_mount"
mount.exfat-fuse -o noatime "$loop" "$fixture_mount"
fill_mounted "$fixture_mount"
sync
detach_loop
deleted_list > "$t/cond-exfat.deleted"

rm -rf "$out/cond.src"
mv "$src" "$out/cond.src"
for k in fat ntfs exfat; do mv "$t/cond-$k.deleted" "$t/cond-$k.img" "$out/"; done
