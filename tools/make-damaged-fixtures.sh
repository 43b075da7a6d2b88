#!/bin/bash
# make-damaged-fixtures.sh OUTDIR
#
# Volumes made with the real tools and then damaged the way disks get
# damaged, for the damaged-disk tests:
#   fat16-window.img     an MBR disk (sfdisk) whose FAT16 partition holds
#                        BIG.BIN (9 MiB); the disk image is cut inside that
#                        file, so the partition's window runs past its end.
#   fat16-deldir.img     a FAT16 volume whose root holds the deleted folder
#                        OLDDIR (mdeltree) ahead of Docs; Docs/Live (moved
#                        there with mmove, so its cluster lies before Docs')
#                        holds a fragmented file and a contiguous one. The
#                        deleted entry's first cluster is patched to Live's,
#                        as when a freed directory cluster is reused.
#   fat16-deldir.files/  the files of Docs/Live.
#   ntfs-mftcut.img      a 32 MiB NTFS volume with 400 small files, cut
#                        inside its $MFT (not on a 64 KiB boundary).
#   ntfs-mftcut.list     what the mount showed: path<TAB>size, before the cut.
#   ntfs-manyext.img     an NTFS volume whose scattered.bin (1500 runs, its
#                        bytes in manyext.bin) needs several extension records.
#   ntfs4k.img           an NTFS volume made with 4096-byte sectors (mkntfs
#                        -s 4096), so its file records are 4096 bytes.
#   ntfs4k.manifest      see fixture_ntfs_manifest; ntfs4k.src/ the sources.
#   big.bin              the bytes of fat16-window.img's BIG.BIN.
. "$(dirname "$0")/lib/fixture-lib.sh"

out=${1:?usage: make-damaged-fixtures.sh OUTDIR}
mkdir -p "$out"
fixture_begin "$out/fat16-window.img"
t=$fixture_tmp

# --- FAT16 partition whose window runs past the disk's end ---------------
fixture_binary "$t/big.bin" $((9 * 1024 * 1024)) 41
fixture_text "$t/small.txt" 40 "Small"
truncate -s 40M "$t/window.img"
sfdisk -q "$t/window.img" <<PARTS
label: dos
start=2048, size=79872, type=6
PARTS
truncate -s $((79872 * 512)) "$t/part.img"
mkfs.fat -F 16 -n WINDOW "$t/part.img" >/dev/null
mcopy -i "$t/part.img" "$t/small.txt" ::/SMALL.TXT
mcopy -i "$t/part.img" "$t/big.bin" ::/BIG.BIN
fixture_place "$t/window.img" "$t/part.img" 2048
rm "$t/part.img"
# BIG.BIN is the last file written: its data ends the used area. Cut the
# disk 1 MiB before that end, so its last MiB lies past the disk.
end=$(python3 - "$t/window.img" <<'PY'
import struct, sys
d = open(sys.argv[1], 'rb').read()
p = 2048 * 512
b = d[p:p + 512]
bps, spc, res, nfats, roots = struct.unpack_from('<HBHBH', b, 11)
spf = struct.unpack_from('<H', b, 22)[0]
root = p + (res + nfats * spf) * 512
data = root + roots * 32
for i in range(roots):
    e = d[root + i * 32: root + i * 32 + 32]
    if e[:11] == b'BIG     BIN':
        cluster = struct.unpack_from('<H', e, 26)[0]
        size = struct.unpack_from('<I', e, 28)[0]
        print(data + (cluster - 2) * spc * 512 + size)
PY
)
truncate -s $(( (end - 1024 * 1024) / 512 * 512 )) "$t/window.img"

# --- FAT16: a deleted root folder naming a live subfolder's cluster -------
fixture_binary "$t/live-frag.bin" 12000 43
fixture_binary "$t/gap.bin" 5000 47
fixture_binary "$t/live-plain.bin" 9000 53
fixture_text "$t/old.txt" 30 "Old"
f=$t/deldir.img
truncate -s 16M "$f"
mkfs.fat -F 16 -s 4 -n DELDIR "$f" >/dev/null
mmd -i "$f" ::/OLDDIR ::/Live
mcopy -i "$f" "$t/old.txt" ::/OLDDIR/OLD.TXT
mcopy -i "$f" "$t/live-plain.bin" ::/Live/PLAIN.BIN
mcopy -i "$f" "$t/live-frag.bin" ::/Live/PART1.TMP
mcopy -i "$f" "$t/gap.bin" ::/Live/GAP.TMP
mdel -i "$f" ::/Live/PART1.TMP
mcopy -i "$f" "$t/live-frag.bin" ::/Live/FRAG.BIN
mdel -i "$f" ::/Live/GAP.TMP
mmd -i "$f" ::/Docs
mmove -i "$f" ::/Live ::/Docs/Live
mdeltree -i "$f" ::/OLDDIR
python3 - "$f" <<'PY'
import struct, sys
path = sys.argv[1]
d = bytearray(open(path, 'rb').read())
bps, spc, res, nfats, roots = struct.unpack_from('<HBHBH', d, 11)
spf = struct.unpack_from('<H', d, 22)[0]
root = (res + nfats * spf) * 512
data = root + roots * 32
def entries(at, count):
    for i in range(count):
        yield at + i * 32, d[at + i * 32: at + i * 32 + 32]
docs = next(struct.unpack_from('<H', e, 26)[0] for _, e in entries(root, roots) if e[:11] == b'DOCS       ')
live = next(struct.unpack_from('<H', e, 26)[0]
            for _, e in entries(data + (docs - 2) * spc * 512, spc * 16) if e[:11] == b'LIVE       ')
old = next(at for at, e in entries(root, roots) if e[0] == 0xE5 and e[1:11] == b'LDDIR     ')
assert live < docs, (live, docs)
struct.pack_into('<H', d, old + 26, live)
open(path, 'wb').write(d)
PY
mkdir -p "$t/fat16-deldir.files"
cp "$t/live-frag.bin" "$t/fat16-deldir.files/FRAG.BIN"
cp "$t/live-plain.bin" "$t/fat16-deldir.files/PLAIN.BIN"

# --- NTFS cut inside its $MFT --------------------------------------------
truncate -s 32M "$t/mftcut.img"
mkntfs -F -Q -q -c 4096 -L "MFT CUT" "$t/mftcut.img" >/dev/null 2>&1
fixture_ntfs_mount "$t/mftcut.img"
m=$fixture_mount
mkdir -p "$m/Many"
for i in $(seq -w 1 400); do printf 'small file %s\n' "$i" > "$m/Many/file$i.txt"; done
(cd "$m" && find . -type f -printf '%P\t%s\n' | sort) > "$t/ntfs-mftcut.list"
fixture_ntfs_unmount
mft_lcn=$(od -An -t u8 -j 48 -N 8 "$t/mftcut.img" | tr -d ' ')
truncate -s $(( mft_lcn * 4096 + 200 * 1024 + 3 * 512 )) "$t/mftcut.img"

# --- NTFS file whose runs fill several extension records -----------------
truncate -s 32M "$t/manyext.img"
mkntfs -F -Q -q -c 4096 -L "MANY EXT" "$t/manyext.img" >/dev/null 2>&1
fixture_ntfs_mount "$t/manyext.img"
python3 - "$fixture_mount" "$t/manyext.bin" <<'PY'
import sys
m, keep = sys.argv[1], sys.argv[2]
x = 71
out = bytearray()
with open(f"{m}/scattered.bin", "wb") as a, open(f"{m}/filler.bin", "wb") as b:
    for _ in range(1500):  # grown in turn, 4 KiB at a time: one run per piece
        chunk = bytearray()
        for _ in range(4096):
            x = (x * 1103515245 + 12345) % 2147483648
            chunk.append((x >> 16) & 255)
        a.write(chunk); a.flush(); b.write(chunk[:4096]); b.flush()
        out += chunk
open(keep, "wb").write(out)
PY
rm "$fixture_mount/filler.bin"
fixture_ntfs_unmount

# --- NTFS with 4096-byte sectors and file records -------------------------
src4k=$t/ntfs4k.src
mkdir -p "$src4k"
fixture_text "$src4k/small.txt" 6 "Resident"
fixture_text "$src4k/notes.txt" 200 "Notes"
fixture_binary "$src4k/big.bin" 300000 61
fixture_text "$src4k/compressible.txt" 4000 "Compress me"
truncate -s 32M "$t/ntfs4k.img"
mkntfs -F -Q -q -s 4096 -c 4096 -L "KORVIX 4K" "$t/ntfs4k.img" >/dev/null 2>&1
record_size=$(python3 -c '
import struct, sys
b = open(sys.argv[1], "rb").read(512)
bps, spc, n = struct.unpack_from("<H", b, 11)[0], b[13], struct.unpack_from("<b", b, 0x40)[0]
print(n * bps * spc if n > 0 else 1 << -n)' "$t/ntfs4k.img")
[ "$record_size" = 4096 ] || { echo "ntfs4k.img has $record_size-byte records" >&2; exit 1; }
fixture_ntfs_mount_with "$t/ntfs4k.img" compression
m=$fixture_mount
mkdir -p "$m/Docs/Deep" "$m/Compressed"
cp "$src4k/small.txt" "$m/small.txt"
cp "$src4k/notes.txt" "$m/Docs/notes.txt"
cp "$src4k/big.bin" "$m/Docs/Deep/big.bin"
python3 -c 'import os, sys; os.setxattr(sys.argv[1], "system.ntfs_attrib_be", (0x800).to_bytes(4, "big"))' "$m/Compressed"
cp "$src4k/compressible.txt" "$m/Compressed/compressible.txt"
fixture_ntfs_manifest "$m" "$t/ntfs4k.manifest"
fixture_ntfs_unmount

rm -rf "${out:?}/fat16-deldir.files" "${out:?}/ntfs4k.src"
mv "$t/fat16-deldir.files" "$t/ntfs4k.src" "$t/ntfs4k.manifest" "$t/ntfs-mftcut.list" "$t/big.bin" "$out/"
mv "$t/deldir.img" "$out/fat16-deldir.img"
mv "$t/mftcut.img" "$out/ntfs-mftcut.img"
mv "$t/manyext.img" "$out/ntfs-manyext.img"
mv "$t/manyext.bin" "$out/"
mv "$t/ntfs4k.img" "$out/ntfs4k.img"
# The first output last: its presence marks a finished build.
mv "$t/window.img" "$out/fat16-window.img"
