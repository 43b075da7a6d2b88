#!/bin/bash
# make-hostile-fixtures.sh OUTDIR [DEPTH [SIBLINGS]]
#
# Volumes shaped the way hostile or badly damaged disks are, for the tests
# and benchmarks that bound time, memory and output:
#   fat16-deep.img   a FAT16 volume holding one chain of DEPTH (default 1000)
#                    nested folders "d" with leaf.txt at the bottom, copied in
#                    with mcopy -s (mtools gives up a little past 2000).
#   fat16-samename.img a FAT16 volume whose folder P holds SIBLINGS (default
#                    10000) folders (mcopy -s), each with F.TXT holding its
#                    number, all renamed to SAME in place, as a damaged
#                    directory can show them.
#   fat32-hugesize.img a 48 MiB FAT32 volume (mkfs.fat, mtools) holding
#                    DATA.BIN (64 KiB); its boot sector and backup are then
#                    damaged to claim 0xFFFFFFFF sectors and DATA.BIN's entry
#                    to claim 0xFFFFFFF0 bytes.
. "$(dirname "$0")/lib/fixture-lib.sh"

out=${1:?usage: make-hostile-fixtures.sh OUTDIR [DEPTH]}
depth=${2:-1000}
siblings=${3:-10000}
mkdir -p "$out"
fixture_begin "$out/fat16-deep.img"
t=$fixture_tmp

# --- Deep folders ---------------------------------------------------------
# Made with relative steps: the host's own path limit would stop mkdir -p.
python3 - "$t/deep" "$depth" <<'PY'
import os, sys
os.makedirs(sys.argv[1]); os.chdir(sys.argv[1])
for _ in range(int(sys.argv[2])):
    os.mkdir("d"); os.chdir("d")
with open("leaf.txt", "w") as f: f.write("bottom\r\n")
PY
truncate -s 64M "$t/deep.img"
mkfs.fat -F 16 -n DEEP "$t/deep.img" >/dev/null
(cd "$t/deep" && mcopy -s -i "$t/deep.img" d ::/)
mv "$t/deep.img" "$out/fat16-deep.img"

# --- Same-name folders ----------------------------------------------------
mkdir -p "$t/same/P"
(cd "$t/same/P" && python3 -c "
import os, sys
for i in range(int(sys.argv[1])):
    os.mkdir('D%05d' % i)
    with open('D%05d/F.TXT' % i, 'w') as f: f.write('%d\\r\\n' % i)" "$siblings")
truncate -s 128M "$t/same.img"
mkfs.fat -F 16 -n SAME "$t/same.img" >/dev/null
(cd "$t/same" && mcopy -s -i "$t/same.img" P ::/)
# No tool makes duplicate names: rename the entries where they lie.
python3 - "$t/same.img" <<'PY'
import struct, sys
with open(sys.argv[1], "r+b") as f:
    img = bytearray(f.read())
    reserved, fats = struct.unpack_from("<HB", img, 14)
    per_cluster, root_entries = img[13], struct.unpack_from("<H", img, 17)[0]
    fat_sectors = struct.unpack_from("<H", img, 22)[0]
    fat = reserved * 512
    root = (reserved + fats * fat_sectors) * 512
    data = root + root_entries * 32
    def entries(start):
        for at in range(start, start + root_entries * 32, 32): yield at
    p = next(at for at in entries(root) if img[at:at + 11] == b"P          ")
    cluster, renamed = struct.unpack_from("<H", img, p + 26)[0], 0
    while 2 <= cluster < 0xFFF8:
        base = data + (cluster - 2) * per_cluster * 512
        for at in range(base, base + per_cluster * 512, 32):
            if img[at] == 0x44 and img[at + 11] & 0x10:  # "D....." folders
                img[at:at + 11] = b"SAME       "; renamed += 1
        cluster = struct.unpack_from("<H", img, fat + cluster * 2)[0]
    f.seek(0); f.write(img)
    print(renamed, "folders renamed", file=sys.stderr)
PY
mv "$t/same.img" "$out/fat16-samename.img"

# --- Damaged size fields --------------------------------------------------
fixture_binary "$t/data.bin" 65536 7
truncate -s 48M "$t/huge.img"
mkfs.fat -F 32 -n HUGE "$t/huge.img" >/dev/null
mcopy -i "$t/huge.img" "$t/data.bin" ::DATA.BIN
# No tool writes a wrong size: patch the fields where damage would put them.
python3 - "$t/huge.img" <<'PY'
import struct, sys
with open(sys.argv[1], "r+b") as f:
    boot = f.read(512)
    reserved, fats = struct.unpack_from("<HB", boot, 14)
    per_cluster = boot[13]
    fat_sectors = struct.unpack_from("<I", boot, 36)[0]
    root = struct.unpack_from("<I", boot, 44)[0]
    backup = struct.unpack_from("<H", boot, 50)[0]
    for sector in (0, backup):
        f.seek(sector * 512 + 32); f.write(struct.pack("<I", 0xFFFFFFFF))
    first = reserved + fats * fat_sectors + (root - 2) * per_cluster
    f.seek(first * 512); root_dir = f.read(per_cluster * 512)
    for at in range(0, len(root_dir), 32):
        if root_dir[at:at + 11] == b"DATA    BIN":
            f.seek(first * 512 + at + 28); f.write(struct.pack("<I", 0xFFFFFFF0))
            break
    else:
        sys.exit("DATA.BIN not found")
PY
mv "$t/huge.img" "$out/fat32-hugesize.img"
