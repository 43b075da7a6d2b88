# ntfs_patch.py IMAGE RECORD WHAT VALUE: changes one field of one file record
# in place, for damage or layouts that ntfs-3g cannot write:
#   initialized  the initialized size (valid data length) of the unnamed $DATA
#   parent       the parent reference of every $FILE_NAME (a system record's:
#                its number as sequence number)
# Only fields away from the sector trailers are touched, so the update
# sequence stays valid as it is.
import struct, sys

image, number, what, value = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
with open(image, 'r+b') as f:
    boot = f.read(512)
    spc = boot[13]
    mft = struct.unpack_from('<Q', boot, 0x30)[0] * spc * 512
    at = mft + number * 1024
    f.seek(at)
    raw = bytearray(f.read(1024))
    uso, usc = struct.unpack_from('<HH', raw, 4)
    rec = bytearray(raw)
    for i in range(1, usc):
        rec[i * 512 - 2:i * 512] = rec[uso + 2 * i:uso + 2 * i + 2]
    changes = []
    o = struct.unpack_from('<H', rec, 0x14)[0]
    while o < 1016:
        t, length = struct.unpack_from('<II', rec, o)
        if t == 0xFFFFFFFF or length == 0:
            break
        if what == 'initialized' and t == 0x80 and rec[o + 8] == 1 and rec[o + 9] == 0:
            changes.append((o + 0x38, struct.pack('<Q', value)))
        if what == 'parent' and t == 0x30:
            value_at = o + struct.unpack_from('<H', rec, o + 0x14)[0]
            # System records carry their own number as sequence number.
            changes.append((value_at, struct.pack('<Q', value | (value << 48))))
        o += length
    if not changes:
        sys.exit(f'record {number}: no field {what}')
    for pos, data in changes:
        for i in range(len(data)):
            if (pos + i) % 512 in (510, 511):
                sys.exit(f'record {number}: {what} lies on a sector trailer')
        raw[pos:pos + len(data)] = data
    f.seek(at)
    f.write(raw)
