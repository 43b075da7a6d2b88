#!/usr/bin/env python3
"""seed-corpora.py FIXTURES CORPORA: seeds each fuzz target's corpus with
real structures cut from the fixture images (made by mkfs.fat, mkntfs,
mkfs.exfat and the dynamic-disk builder), so that fuzzing starts from inputs
that pass the first checks instead of from nothing. Missing fixtures are
skipped; existing seeds are rewritten."""
import os
import struct
import sys

fixtures, corpora = sys.argv[1], sys.argv[2]


def read(name, offset=0, length=None):
    path = os.path.join(fixtures, name)
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        f.seek(offset)
        return f.read(length if length is not None else -1)


def occurrences(data, signature, limit, step=512):
    """Offsets of `signature` at sector-aligned places, at most `limit`."""
    found, at = [], 0
    while len(found) < limit:
        at = data.find(signature, at)
        if at < 0:
            break
        if at % step == 0:
            found.append(at)
        at += 1
    return found


def fat_root_directory(name):
    """The first 4 KiB of a FAT12/16 volume's root directory."""
    boot = read(name, 0, 512)
    if not boot:
        return None
    reserved, fats, fat_size = struct.unpack_from("<H", boot, 14)[0], boot[16], struct.unpack_from("<H", boot, 22)[0]
    return read(name, (reserved + fats * fat_size) * 512, 4096)


def save(target, label, data):
    if not data:
        return
    folder = os.path.join(corpora, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + label), "wb") as f:
        f.write(data)


for name in ("fat12.img", "fat16.img", "fat32.img", "fat16k4.img", "fat32k4.img"):
    save("fuzz_fat_boot", name, read(name, 0, 8 * 512))
for name in ("fat12.img", "fat16.img"):
    save("fuzz_fat_dir_entry", name, fat_root_directory(name))
    save("fuzz_tree_list", name, read(name, 0, 128 << 10))
save("fuzz_tree_list", "exfat", read("exfat.img", 0, 128 << 10))

ntfs = read("ntfs.img", 0, 8 << 20)
if ntfs:
    for i, at in enumerate(occurrences(ntfs, b"FILE0", 24, 1024)):
        save("fuzz_ntfs_record", f"ntfs-{i}", ntfs[at:at + 1024])
        save("fuzz_ntfs_extension", f"ntfs-{i}", ntfs[at:at + 1024])
    for i, at in enumerate(occurrences(ntfs, b"INDX", 4, 4096)):
        save("fuzz_ntfs_index", f"ntfs-{i}", ntfs[at:at + 4096])

save("fuzz_exfat_mount", "exfat", read("exfat.img", 0, 64 << 10))
tree = read("exfat-tree-512.img", 0, 4 << 20)
if tree:
    # Mode 1 (set checksums put right), 512-byte clusters, an empty FAT, then
    # the populated root directory from its fourth entry (the harness writes
    # its own bitmap and up-case entries) and the clusters behind it.
    heap, root = struct.unpack_from("<I", tree, 0x58)[0], struct.unpack_from("<I", tree, 0x60)[0]
    at = (heap + root - 2) * 512 + 3 * 32
    save("fuzz_exfat_tree", "exfat-tree", bytes([1, 0]) + bytes(512) + tree[at:at + (16 << 10)])
small = read("lost-small.img", 0, 256 << 10)
if small:
    save("fuzz_quick_search", "lost-small", bytes([255, 63]) + small)

dynamic = read("dyn-simple-0.img")
if dynamic:
    at = dynamic.find(b"VMDB")
    if at >= 0:
        save("fuzz_vblk_parse", "dyn-simple", dynamic[at:at + (64 << 10)])

# Hand-built (no tool writes them): a database whose volume, component and
# partition records repeat the ids of one simple volume, in single-fragment
# units; the fuzzer keeps its work linear in the records.
def vblk_unit(record_id, record_type, data):
    unit = bytearray(128)
    unit[0:4] = b"VBLK"
    struct.pack_into(">IHH", unit, 8, record_id, 0, 1)
    unit[19] = record_type
    struct.pack_into(">I", unit, 20, len(data))
    unit[24:24 + len(data)] = data
    return bytes(unit)


def var(value):
    raw = value.to_bytes(max(1, (value.bit_length() + 7) // 8), "big")
    return bytes([len(raw)]) + raw


def text(value):
    return bytes([len(value)]) + value


repeated = [vblk_unit(1, 0x34, var(1) + text(b"Disk1") + text(b"4b525844-0000-4000-8000-000000000001") + text(b""))]
for i in range(200):
    repeated.append(vblk_unit(2 + 3 * i, 0x51, var(2) + text(b"V") + text(b"gen") + bytes(15) + b"\x03" + bytes(6) +
                              var(1) + bytes(16) + var(300) + bytes(4) + b"\x07" + bytes(16)))
    repeated.append(vblk_unit(3 + 3 * i, 0x32, var(3) + text(b"V-01") + text(b"ACTIVE") + b"\x02" + bytes(4) + var(1) +
                              bytes(16) + var(2)))
    repeated.append(vblk_unit(4 + 3 * i, 0x33, var(4) + text(b"P") + bytes(12) + bytes(8) + bytes(8) + var(300) +
                              var(3) + var(1)))
save("fuzz_vblk_parse", "repeated-ids", b"".join(repeated))

# The signature scan (block size, maximal size and its shift first): files of
# the carving image whose sizes are walked (progressive JPEG, MP3 without a
# tag, gzip, TIFF with its directory after the strips), and a hand-built TIFF
# sector whose strip tables claim 24 million entries.
for name in ("progressive.jpg", "untagged.mp3", "tagged24.mp3", "data.gz", "pages.tif", "bundle.tar", "memo.rtf"):
    data = read(os.path.join("raw-files", name), 0, 200 * 512)
    save("fuzz_raw_scan", name, bytes([16, 255, 20]) + data if data else None)
tif = bytearray(512)
tif[0:4] = b"II*\0"
struct.pack_into("<IH", tif, 4, 8, 2)
struct.pack_into("<HHII", tif, 10, 273, 4, 24000000, 512)
struct.pack_into("<HHII", tif, 22, 279, 4, 24000000, 512 + 4 * 24000000)
save("fuzz_raw_scan", "tif-huge-strips", bytes([16, 255, 23]) + bytes(tif) + bytes(4 * 512))

# The full scan: stretches of damaged disks that hold an NTFS boot sector,
# $MFT records and index blocks, and FAT tables and directories.
for name, first in (("fullscan-fat2ntfs.img", 2048), ("fullscan-noboot.img", 2060), ("fullscan-ntfs4k.img", 2051)):
    save("fuzz_full_scan", name, read(name, first * 512, 2500 * 512))
# mkntfs's $AttrDef and the $UpCase behind it: the sector patterns of the NTFS scanner.
image = read("fullscan-fat2ntfs.img")
if image:
    for at in occurrences(image, "$STANDARD_INFORMATION".encode("utf-16-le"), 1):
        save("fuzz_full_scan", "fat2ntfs-attrdef-upcase", image[at:at + 1200 * 512])

# The tables' first 64 KiB: MBR with its header sectors, GPT at 512 and at 4096 bytes.
for name in ("parts-mbr.img", "parts-gpt.img", "disk4k-gpt.img", "disk4k-mbr.img"):
    table = read(name, 0, 64 << 10)
    if table:
        save("fuzz_partition_table", name, table)

# The image formats as their tools write them (the first byte 6 puts no magic
# in front: the files carry their own), cut to their first MiBs, where the
# headers and tables lie.
for name, length in (("fat16.vmdk", 1), ("fat16.qcow2", 1), ("fat16.E01", 1), ("fat16.vhd", 1),
                     ("fat16.vhdx", 2), ("truncated.vmdk", 1)):
    data = read(os.path.join("imgfmt", name), 0, length << 20)
    save("fuzz_image_header", name, bytes([6]) + data if data else None)
save("fuzz_rescue_map", "ddrescuelog",
     b"# Mapfile. Created by GNU ddrescuelog version 1.27\n# current_pos  current_status  current_pass\n"
     b"0x00000000     ?               1\n#      pos        size  status\n0x00000000  0x00000600  +\n"
     b"0x00000600  0x00000400  -\n0x00000A00  0x00000800  /\n0x00001200  0x00000200  *\n0x00001400  0x00100000  ?\n")

# The content checkers start from the real files of the RAW fixtures.
for name in ("photo.jpg", "picture.png", "anim.gif", "bundle.zip", "report.pdf", "tone.mp3", "letter.doc"):
    save("fuzz_content_check", name, read(os.path.join("raw-files", name)))

# Scan states, hand-built (no fixture holds one; docs/scan-state.md gives the
# layout): payloads of version 1 and 2 behind the checksums (first byte 64 +
# 1 for version 2 + 2 for finished), and one whole version-2 file, so that
# the ranges and the lists of unreadable and untried sectors are fuzzed.
import zlib


def leb(value):
    out = bytearray()
    while True:
        low = value & 0x7F
        value >>= 7
        if value:
            out.append(low | 0x80)
        else:
            out.append(low)
            return bytes(out)


def ranges(pairs, absolute=False):
    """pairs of (first, length): absolute for the scanned list, else gaps."""
    out, end = leb(len(pairs)), 0
    for first, length in pairs:
        out += leb(first if absolute else first - end) + leb(length)
        end = first + length
    return out


def payload(version, scanned, unreadable=(), untried=()):
    out = leb(0) + leb(2**64 - 1)
    out += b"".join(leb(flag) for flag in (1, 1, 1, 1, 0, 1, 0, 1, 1, 0)) + leb(0x8000000) + leb(1) + leb(2)
    out += ranges(scanned, absolute=True)
    if version >= 2:
        out += ranges(unreadable) + ranges(untried)
    out += b"".join(leb(n) for n in (5, 3, 0, 2, 7, 0, 0, 1, 0, 0, 4, 0, 9, 2, 0, 11))
    return out + leb(0)


finished = payload(2, [(0, 262144)], [(3100, 10), (3200, 1), (90000, 700)], [(100000, 1000)])
save("fuzz_scan_state", "payload-v2-finished", bytes([67]) + finished)
save("fuzz_scan_state", "payload-v2-checkpoint",
     bytes([65]) + payload(2, [(0, 3000), (5000, 45000)], [(5100, 10), (7000, 3)]))
save("fuzz_scan_state", "payload-v1", bytes([64]) + payload(1, [(0, 20000)]))
body = leb(262144) + leb(512) + leb(0) + leb(0) + struct.pack("<I", 0x1234ABCD)
body += leb(1) + leb(len(finished)) + leb(len(finished)) + struct.pack("<I", zlib.crc32(finished))
header_length = 24 + len(body) + 4
head = b"KVXSTATE" + struct.pack("<IIQ", 2, header_length, header_length + len(finished)) + body
save("fuzz_scan_state", "file-v2", bytes([0]) + head + struct.pack("<I", zlib.crc32(head)) + finished)
