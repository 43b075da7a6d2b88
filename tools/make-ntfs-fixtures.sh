#!/bin/bash
# make-ntfs-fixtures.sh OUTDIR
#
# NTFS volume images for the NTFS reader's tests, made with mkntfs and filled
# through an ntfs-3g mount (with compression enabled), then damaged with dd as
# a user's disk gets damaged:
#   ntfs.img            32 MiB volume "KORVIX NTFS", 4 KiB clusters: nested
#                       folders, resident, large, sparse, fragmented and
#                       compressed files, a file whose run list overflows into
#                       an $ATTRIBUTE_LIST, one with 40 hard links, deleted
#                       files and a deleted folder.
#   ntfs.manifest       what the mount reported for every live file and folder
#                       (see fixture_ntfs_manifest), taken right before unmounting.
#   ntfs.deleted        the deleted files: path<TAB>record number<TAB>source file.
#   ntfs.src/           the bytes written into each file, by source name.
#   ntfs-orphans.img    the record of folder "Projects" zeroed: its contents are orphans.
#   ntfs-fixup.img      the sector-1 trailer of "Docs/notes.txt"'s record changed.
#   ntfs-mirror.img     $MFT record 0 zeroed: the $MFT mirror must serve.
#   ntfs-truncated.img  the first 3 MiB of ntfs.img.
#   ntfs.records        record numbers: name<TAB>number, for the damaged ones.
# The encrypted-file record is built in the tests by hand: Linux cannot make one.
. "$(dirname "$0")/lib/fixture-lib.sh"

out=${1:?usage: make-ntfs-fixtures.sh OUTDIR}
mkdir -p "$out"
fixture_begin "$out/ntfs.img"
t=$fixture_tmp
src=$t/ntfs.src
mkdir -p "$src"

fixture_text "$src/small.txt" 6 "Resident"                 # ~180 bytes: resident
fixture_text "$src/notes.txt" 40 "Notes"                   # 1.2 KB
fixture_binary "$src/big.bin" 300000 3
fixture_text "$src/compressible.txt" 4000 "Compress me"    # 132 KB of text
fixture_binary "$src/deleted.bin" 50000 5
fixture_text "$src/deleted-small.txt" 3 "Gone"
fixture_binary "$src/linked.bin" 3000 9
fixture_binary "$src/sparse-part.bin" 8192 17

truncate -s 32M "$t/ntfs.img"
mkntfs -F -Q -q -c 4096 -L "KORVIX NTFS" "$t/ntfs.img" >/dev/null 2>&1
fixture_ntfs_mount_with "$t/ntfs.img" compression
m=$fixture_mount

mkdir -p "$m/Docs/Reports/2026/Q1" "$m/Projects/alpha" "$m/Compressed" "$m/Links" "$m/Old"
cp "$src/small.txt" "$m/small.txt"
cp "$src/notes.txt" "$m/Docs/notes.txt"
cp "$src/small.txt" "$m/Docs/Reports/2026/Q1/summary.txt"
cp "$src/big.bin" "$m/Docs/big.bin"
cp "$src/notes.txt" "$m/Projects/plan.txt"
cp "$src/big.bin" "$m/Projects/alpha/data.bin"
cp "$src/small.txt" "$m/Projects/alpha/readme.txt"

# Sparse: 1 MiB with 8 KiB of data in the middle.
truncate -s 1M "$m/sparse.bin"
dd if="$src/sparse-part.bin" of="$m/sparse.bin" bs=4096 seek=128 conv=notrunc status=none

# Fragmented: two files grown in turn, 4 KiB at a time. The long one gets so
# many runs that its run list moves out of the base record ($ATTRIBUTE_LIST).
python3 - "$m" "$src" <<'PY'
import sys
m, src = sys.argv[1], sys.argv[2]
def grow(pairs, rounds, seed):
    fs = [open(f"{m}/{name}", 'wb') for name in pairs]
    outs = {name: bytearray() for name in pairs}
    x = seed
    for r in range(rounds):
        for f, name in zip(fs, pairs):
            chunk = bytearray()
            for _ in range(4096):
                x = (x * 1103515245 + 12345) % 2147483648
                chunk.append((x >> 16) & 255)
            f.write(chunk); f.flush()
            outs[name] += chunk
    for f in fs: f.close()
    for name in pairs:
        open(f"{src}/{name.replace('/', '_')}", 'wb').write(outs[name])
grow(["fragmented.bin", "filler1.bin"], 12, 21)
grow(["Docs/manyruns.bin", "filler2.bin"], 400, 23)
PY
rm "$m/filler1.bin" "$m/filler2.bin"

# Compressed: files written into a folder marked compressed.
python3 -c 'import os, sys; os.setxattr(sys.argv[1], "system.ntfs_attrib_be", (0x800).to_bytes(4, "big"))' "$m/Compressed"
cp "$src/compressible.txt" "$m/Compressed/compressible.txt"
cp "$src/notes.txt" "$m/Compressed/notes.txt"

# 40 hard links: their names overflow the base record.
cp "$src/linked.bin" "$m/Links/linked.bin"
for i in $(seq -w 1 39); do ln "$m/Links/linked.bin" "$m/Links/link-with-a-long-name-number-$i.bin"; done

# Deleted: files, and a folder with its contents.
cp "$src/deleted.bin" "$m/Docs/deleted.bin"
cp "$src/deleted-small.txt" "$m/Old/gone.txt"
cp "$src/deleted.bin" "$m/Old/gone.bin"
{
    printf 'Docs/deleted.bin\t%s\tdeleted.bin\n' "$(stat -c %i "$m/Docs/deleted.bin")"
    printf 'Old/gone.txt\t%s\tdeleted-small.txt\n' "$(stat -c %i "$m/Old/gone.txt")"
    printf 'Old/gone.bin\t%s\tdeleted.bin\n' "$(stat -c %i "$m/Old/gone.bin")"
    printf 'Old\t%s\t-\n' "$(stat -c %i "$m/Old")"
} > "$t/ntfs.deleted"
rm "$m/Docs/deleted.bin"
rm -r "$m/Old"

{
    printf 'Projects\t%s\n' "$(stat -c %i "$m/Projects")"
    printf 'Docs/notes.txt\t%s\n' "$(stat -c %i "$m/Docs/notes.txt")"
} > "$t/ntfs.records"
fixture_ntfs_manifest "$m" "$t/ntfs.manifest"
fixture_ntfs_unmount

# Damage. The $MFT starts at the LCN in boot sector bytes 0x30..0x37.
mft_lcn=$(od -An -t u8 -j 48 -N 8 "$t/ntfs.img" | tr -d ' ')
spc=$(od -An -t u1 -j 13 -N 1 "$t/ntfs.img" | tr -d ' ')
record_offset() { echo $(( (mft_lcn * spc + $1 * 2) * 512 )); }
damage() {  # damage IMAGE OFFSET BYTES HEXBYTE
    head -c "$3" /dev/zero | tr '\0' "\\$(printf '%03o' "$4")" |
        dd of="$1" bs=1 seek="$2" conv=notrunc status=none
}
projects=$(awk -F'\t' '$1 == "Projects" { print $2 }' "$t/ntfs.records")
notes=$(awk -F'\t' '$1 == "Docs/notes.txt" { print $2 }' "$t/ntfs.records")

cp "$t/ntfs.img" "$t/ntfs-orphans.img"
damage "$t/ntfs-orphans.img" "$(record_offset "$projects")" 1024 0
cp "$t/ntfs.img" "$t/ntfs-fixup.img"
damage "$t/ntfs-fixup.img" $(( $(record_offset "$notes") + 1022 )) 2 0x5A
cp "$t/ntfs.img" "$t/ntfs-mirror.img"
damage "$t/ntfs-mirror.img" "$(record_offset 0)" 64 0
head -c 3M "$t/ntfs.img" > "$t/ntfs-truncated.img"

rm -rf "$out/ntfs.src"
mv "$src" "$out/ntfs.src"
for f in ntfs.manifest ntfs.deleted ntfs.records ntfs-orphans.img ntfs-fixup.img ntfs-mirror.img ntfs-truncated.img ntfs.img; do
    mv "$t/$f" "$out/$f"
done
