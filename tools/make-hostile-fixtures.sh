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
#   fat32-rootloop.img a 64 MiB disk without a table holding at sector 2048
#                    a FAT32 volume without a label that claims 0xFFFFFFFF
#                    sectors and whose root cluster points to itself;
#                    HUGE.BIN claims 0xFFFFFFF0 bytes, KEEP.BIN is whole
#                    (its bytes in rootloop-keep.bin).
#   ntfs-mfthuge.img a 64 MiB disk without a table holding at sector 2048 a
#                    16 MiB NTFS volume (note1..3.txt) that claims 2^40
#                    sectors and a $MFT of one 0x0FFFFFFF-cluster run.
#   ntfs-attrlists.img a 32 MiB NTFS volume whose 142 files f000..f141.txt
#                    each carry an attribute list naming the 5500 records of
#                    the files r00000..r05499, every other one damaged.
#   ntfs-efs.img     a 16 MiB NTFS volume (mkntfs, ntfs-3g) holding plain.txt
#                    and secret.bin (12 000 bytes, its bytes in efs-secret.bin)
#                    marked encrypted (EFS) by a patch, with an $EFS stream.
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

# --- A lost FAT32 volume whose root points to itself ----------------------
# A 64 MiB disk without a table whose FAT32 volume (mkfs.fat, mtools, no
# label, so that the label reader walks the root chain) lies at sector 2048.
# No tool writes this damage: the boot sector and its backup are patched to
# claim 0xFFFFFFFF sectors, the root cluster's FAT entry (both copies) to
# point to itself, and HUGE.BIN's entry to claim 0xFFFFFFF0 bytes; KEEP.BIN
# keeps its size.
fixture_binary "$t/keep.bin" 20000 11
truncate -s 48M "$t/loop.img"
mkfs.fat -F 32 "$t/loop.img" >/dev/null
mcopy -i "$t/loop.img" "$t/keep.bin" ::KEEP.BIN
mcopy -i "$t/loop.img" "$t/data.bin" ::HUGE.BIN
python3 - "$t/loop.img" <<'PY'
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
    for copy in range(fats):
        f.seek((reserved + copy * fat_sectors) * 512 + root * 4); f.write(struct.pack("<I", root))
    first = reserved + fats * fat_sectors + (root - 2) * per_cluster
    f.seek(first * 512); root_dir = f.read(per_cluster * 512)
    at = next(at for at in range(0, len(root_dir), 32) if root_dir[at:at + 11] == b"HUGE    BIN")
    f.seek(first * 512 + at + 28); f.write(struct.pack("<I", 0xFFFFFFF0))
PY
truncate -s 64M "$t/rootloop.img"
fixture_place "$t/rootloop.img" "$t/loop.img" 2048
mv "$t/rootloop.img" "$out/fat32-rootloop.img"
cp "$t/keep.bin" "$out/rootloop-keep.bin"

# --- NTFS whose $MFT claims 0x0FFFFFFF clusters ---------------------------
# A 64 MiB disk without a table whose 16 MiB NTFS volume (mkntfs, a few
# files by ntfs-3g) lies at sector 2048. Hand-patched, as no tool writes it:
# the boot sector claims 2^40 sectors, and the $DATA of $MFT record 0 (and
# of its mirror) one run of 0x0FFFFFFF clusters, with sizes to match.
truncate -s 16M "$t/mft.img"
mkntfs -F -Q -q -c 4096 -L MFTHUGE "$t/mft.img" >/dev/null 2>&1
fixture_ntfs_mount "$t/mft.img"
for i in 1 2 3; do fixture_text "$fixture_mount/note$i.txt" 20 "Note$i"; done
fixture_ntfs_unmount
python3 - "$t/mft.img" <<'PY'
import struct, sys
with open(sys.argv[1], "r+b") as f:
    boot = bytearray(f.read(512))
    cluster = struct.unpack_from("<H", boot, 11)[0] * boot[13]
    struct.pack_into("<Q", boot, 40, 1 << 40)
    f.seek(0); f.write(boot)
    huge = 0x0FFFFFFF
    for lcn in struct.unpack_from("<QQ", boot, 48):
        f.seek(lcn * cluster); record = bytearray(f.read(1024))
        at = struct.unpack_from("<H", record, 20)[0]
        while struct.unpack_from("<I", record, at)[0] != 0x80:
            at += struct.unpack_from("<I", record, at + 4)[0]
        length = struct.unpack_from("<I", record, at + 4)[0]
        runs = at + struct.unpack_from("<H", record, at + 32)[0]
        start = record[runs + 1 + (record[runs] & 0x0F)]  # a one-byte LCN, as mkntfs writes it here
        new = bytes([0x14]) + struct.pack("<I", huge) + bytes([start, 0])
        assert runs + len(new) <= at + length and runs + len(new) < 510
        record[runs:at + length] = new + bytes(at + length - runs - len(new))
        struct.pack_into("<Q", record, at + 24, huge - 1)                     # last VCN
        struct.pack_into("<QQQ", record, at + 40, *(3 * [huge * cluster]))   # allocated, real, initialised
        f.seek(lcn * cluster); f.write(record)
PY
truncate -s 64M "$t/mfthuge.img"
fixture_place "$t/mfthuge.img" "$t/mft.img" 2048
mv "$t/mfthuge.img" "$out/ntfs-mfthuge.img"

# --- NTFS files whose attribute lists name thousands of records -----------
# A 32 MiB NTFS volume (mkntfs; files by ntfs-3g): LIST.BIN holds an
# attribute list naming the 5500 records of the files r00000..r05499, and
# the 142 files f000..f141 a small text each. Hand-patched, as no tool
# writes it: each f file's record gains a non-resident $ATTRIBUTE_LIST over
# LIST.BIN's clusters, and every other r record loses its signature, so
# that half the records named are damaged and half are other files' own.
truncate -s 32M "$t/lists.img"
mkntfs -F -Q -q -c 4096 -L LISTS "$t/lists.img" >/dev/null 2>&1
fixture_ntfs_mount "$t/lists.img"
python3 - "$fixture_mount" <<'PY'
import os, struct, sys
m = sys.argv[1]
for i in range(5500):
    with open(os.path.join(m, "r%05d" % i), "w") as f: f.write("r\n")
for i in range(142):
    with open(os.path.join(m, "f%03d.txt" % i), "w") as f: f.write("file %d\r\n" % i)
PY
# The records of the r files, now that they exist: an entry per record.
python3 - "$fixture_mount" > "$t/list.bin" <<'PY'
import os, struct, sys
out = bytearray()
for i in range(5500):
    number = os.stat(os.path.join(sys.argv[1], "r%05d" % i)).st_ino
    out += struct.pack("<IHBBQQH", 0x80, 32, 0, 0x1A, 0, number | (1 << 48), 0) + bytes(6)
sys.stdout.buffer.write(out)
PY
cp "$t/list.bin" "$fixture_mount/LIST.BIN"
(cd "$fixture_mount" && for n in r* f*.txt LIST.BIN; do printf '%s %s\n' "$n" "$(stat -c %i "$n")"; done) > "$t/inodes"
fixture_ntfs_unmount
python3 - "$t/lists.img" "$t/inodes" <<'PY'
import struct, sys
img, inodes = sys.argv[1], dict(l.split() for l in open(sys.argv[2]))
f = open(img, "r+b")
boot = f.read(512)
cluster = struct.unpack_from("<H", boot, 11)[0] * boot[13]
mft_lcn = struct.unpack_from("<Q", boot, 48)[0]

def unfix(r):   # the update sequence's saved bytes back in place
    usa, count = struct.unpack_from("<HH", r, 4)
    for i in range(1, count):
        r[i * 512 - 2:i * 512] = r[usa + 2 * i:usa + 2 * i + 2]
def fix(r):
    usa, count = struct.unpack_from("<HH", r, 4)
    usn = r[usa:usa + 2]
    for i in range(1, count):
        r[usa + 2 * i:usa + 2 * i + 2] = r[i * 512 - 2:i * 512]
        r[i * 512 - 2:i * 512] = usn
def attributes(r):
    at = struct.unpack_from("<H", r, 20)[0]
    while struct.unpack_from("<I", r, at)[0] != 0xFFFFFFFF:
        yield at
        at += struct.unpack_from("<I", r, at + 4)[0]
# The $MFT's own runs map record numbers to places.
f.seek(mft_lcn * cluster); mft0 = bytearray(f.read(1024)); unfix(mft0)
data = next(a for a in attributes(mft0) if struct.unpack_from("<I", mft0, a)[0] == 0x80)
p = data + struct.unpack_from("<H", mft0, data + 32)[0]
runs, lcn = [], 0
while mft0[p]:
    ls, os_ = mft0[p] & 15, mft0[p] >> 4
    length = int.from_bytes(mft0[p + 1:p + 1 + ls], "little")
    lcn += int.from_bytes(mft0[p + 1 + ls:p + 1 + ls + os_], "little", signed=True)
    runs.append((lcn, length)); p += 1 + ls + os_
def place(number):
    vcn = number * 1024 // cluster
    for lcn, length in runs:
        if vcn < length: return (lcn + vcn) * cluster + number * 1024 % cluster
        vcn -= length
    sys.exit("record %d not mapped" % number)
def load(number):
    f.seek(place(number)); r = bytearray(f.read(1024)); unfix(r); return r
def store(number, r):
    fix(r); f.seek(place(number)); f.write(r)
# LIST.BIN's data attribute: its runs and sizes become the lists'.
lst = load(int(inodes["LIST.BIN"]))
d = next(a for a in attributes(lst) if struct.unpack_from("<I", lst, a)[0] == 0x80)
assert lst[d + 8] == 1
d_runs = lst[d + struct.unpack_from("<H", lst, d + 32)[0]:d + struct.unpack_from("<I", lst, d + 4)[0]]
last_vcn = struct.unpack_from("<Q", lst, d + 24)[0]
sizes = struct.unpack_from("<QQQ", lst, d + 40)
for i in range(142):
    number = int(inodes["f%03d.txt" % i])
    r = load(number)
    after_std = next(a for a in attributes(r) if struct.unpack_from("<I", r, a)[0] > 0x10)
    attr_id = struct.unpack_from("<H", r, 40)[0]
    body = bytearray(64) + d_runs
    body += bytes(-len(body) % 8)
    struct.pack_into("<IIBBHHHQQHH", body, 0, 0x20, len(body), 1, 0, 0x40, 0, attr_id, 0, last_vcn, 0x40, 0)
    struct.pack_into("<QQQ", body, 40, *sizes)
    used = struct.unpack_from("<I", r, 24)[0]
    assert used + len(body) <= 1024 - 8
    r[after_std:used + len(body)] = body + r[after_std:used]
    struct.pack_into("<I", r, 24, used + len(body))
    struct.pack_into("<H", r, 40, attr_id + 1)
    store(number, r)
for i in range(0, 5500, 2):
    number = int(inodes["r%05d" % i])
    f.seek(place(number)); f.write(b"BAAD")
PY
mv "$t/lists.img" "$out/ntfs-attrlists.img"

# --- An encrypted (EFS) file ----------------------------------------------
# Linux cannot encrypt a file the NTFS way: the file's $DATA is flagged
# encrypted (0x4000) and a resident $LOGGED_UTILITY_STREAM named $EFS (64
# bytes, starting with its own length) is added to its record by hand.
fixture_binary "$t/secret.bin" 12000 17
truncate -s 16M "$t/efs.img"
mkntfs -F -Q -q -c 4096 -L EFS "$t/efs.img" >/dev/null 2>&1
fixture_ntfs_mount "$t/efs.img"
fixture_text "$fixture_mount/plain.txt" 10 "Plain"
cp "$t/secret.bin" "$fixture_mount/secret.bin"
number=$(stat -c %i "$fixture_mount/secret.bin")
fixture_ntfs_unmount
python3 - "$t/efs.img" "$number" <<'PY'
import struct, sys
f = open(sys.argv[1], "r+b")
boot = f.read(512)
cluster = struct.unpack_from("<H", boot, 11)[0] * boot[13]
# A fresh volume's first records lie in the $MFT's first run.
at = struct.unpack_from("<Q", boot, 48)[0] * cluster + int(sys.argv[2]) * 1024
f.seek(at); r = bytearray(f.read(1024))
usa, count = struct.unpack_from("<HH", r, 4)
for i in range(1, count):
    r[i * 512 - 2:i * 512] = r[usa + 2 * i:usa + 2 * i + 2]
a = struct.unpack_from("<H", r, 20)[0]
while struct.unpack_from("<I", r, a)[0] != 0xFFFFFFFF:
    if struct.unpack_from("<I", r, a)[0] == 0x80 and r[a + 9] == 0:
        struct.pack_into("<H", r, a + 12, struct.unpack_from("<H", r, a + 12)[0] | 0x4000)
    a += struct.unpack_from("<I", r, a + 4)[0]
attr_id = struct.unpack_from("<H", r, 40)[0]
value = struct.pack("<Q", 64) + bytes(range(56))
efs = struct.pack("<IIBBHHHIHBB", 0x100, 96, 0, 4, 0x18, 0, attr_id, len(value), 0x20, 0, 0)
efs += "$EFS".encode("utf-16-le") + value
assert len(efs) == 96 and a + 96 + 8 <= 1024 - 8
r[a:a + 96 + 8] = efs + struct.pack("<II", 0xFFFFFFFF, 0)
struct.pack_into("<I", r, 24, a + 96 + 8)
struct.pack_into("<H", r, 40, attr_id + 1)
usn = r[usa:usa + 2]
for i in range(1, count):
    r[usa + 2 * i:usa + 2 * i + 2] = r[i * 512 - 2:i * 512]
    r[i * 512 - 2:i * 512] = usn
f.seek(at); f.write(r)
PY
mv "$t/efs.img" "$out/ntfs-efs.img"
cp "$t/secret.bin" "$out/efs-secret.bin"
