#!/usr/bin/env python3
# make-raw-handbuilt.py DIR DRAWING.PS PREVIEW.TIF
#     Writes the RAW fixture files that no Debian tool makes, byte by byte,
#     into DIR (see make-raw-fixtures.sh). Each is a minimal file of its
#     format: just the structures that identify and size it.
# make-raw-handbuilt.py --carve DIR IMAGE MANIFEST
#     Lays every file of DIR into IMAGE at 4 KiB-aligned offsets with zero gaps
#     and writes MANIFEST ("NAME TYPE SECTOR SIZE [ONLY]").
import os
import struct
import sys

TYPES = {
    'jpg': 32, 'png': 46, 'gif': 27, 'bmp': 8, 'tif': 59, 'psd': 49, 'pdf': 45, 'ai': 4, 'eps': 24,
    'htm': 30, 'rtf': 55, 'dxf': 22, 'zip': 67, 'gz': 28, 'tar': 58, 'cab': 9, 'wav': 62, 'au': 6,
    'avi': 7, 'mp4': 41, 'mov': 39, '3gp': 1, 'asf': 5, 'swf': 57, 'mp3': 40, 'doc': 20, 'xls': 66,
    'ppt': 47, 'vsd': 61, 'max': 34, 'mpp': 42, 'pub': 48, 'adp': 2, 'chm': 11, 'dbx': 18, 'dwg': 21,
    'emf': 23, 'fh11': 26, 'mdb': 36, 'mid': 35, 'one': 44, 'pst': 51, 'rar': 53, 'cdr': 10, 'cmx': 13,
}


def ole(names, data_sectors=3, tail=b''):
    """An OLE document: header, FAT (sector 0), directory (sector 1), data."""
    sectors = 2 + data_sectors
    header = bytearray(512)
    header[0:8] = bytes.fromhex('D0CF11E0A1B11AE1')
    struct.pack_into('<HHHH', header, 24, 0x3E, 3, 0xFFFE, 9)
    struct.pack_into('<I', header, 44, 1)            # FAT sectors
    struct.pack_into('<I', header, 48, 1)            # first directory sector
    struct.pack_into('<I', header, 60, 0xFFFFFFFE)   # no mini FAT
    struct.pack_into('<I', header, 68, 0xFFFFFFFE)   # no DIFAT
    struct.pack_into('<I', header, 76, 0)
    for i in range(1, 109):
        struct.pack_into('<I', header, 76 + 4 * i, 0xFFFFFFFF)
    fat = bytearray(b'\xff' * 512)
    struct.pack_into('<I', fat, 0, 0xFFFFFFFD)       # the FAT sector itself
    struct.pack_into('<I', fat, 4, 0xFFFFFFFE)       # the directory
    for i in range(2, sectors):
        struct.pack_into('<I', fat, 4 * i, i + 1 if i + 1 < sectors else 0xFFFFFFFE)
    directory = bytearray(512)
    for i, name in enumerate(names):
        encoded = name.encode('utf-16-le')
        directory[128 * i:128 * i + len(encoded)] = encoded
        struct.pack_into('<H', directory, 128 * i + 64, len(encoded) + 2)
        directory[128 * i + 66] = 5 if i == 0 else 2
    data = bytes((i * 7) & 0xFF for i in range(512 * data_sectors))
    return bytes(header + fat + directory) + data + tail


def handbuilt(d, drawing_ps, preview_tif):
    def write(name, data):
        with open(os.path.join(d, name), 'wb') as out:
            out.write(data)

    write('letter.doc', ole(['Root Entry', 'WordDocument', '1Table', '\x05SummaryInformation']))
    write('sheet.xls', ole(['Root Entry', 'Workbook', '\x05SummaryInformation', '\x05DocumentSummaryInformation']))
    write('slides.ppt', ole(['Root Entry', 'PowerPoint Document', 'Current User', 'Pictures']))
    # Visio documents are counted 1 KiB past their last allocated sector.
    write('diagram.vsd', ole(['Root Entry', 'VisioDocument', '\x05SummaryInformation', 'x'], tail=b'\x01' * 1024))
    write('scene.max', ole(['Root Entry', 'Scene', 'Config', 'VideoPostQueue']))
    write('plan.mpp', ole(['Root Entry', '\x01CompObj', '   19', '   29']))
    write('flyer.pub', ole(['Root Entry', 'Objects', 'Quill', 'Escher']))
    write('project.adp', ole(['Root Entry', 'PropData', 'Forms', 'Reports']))

    chm = bytearray(4096)
    chm[0:4] = b'ITSF'
    struct.pack_into('<III', chm, 4, 3, 96, 1)
    chm[24:40] = bytes.fromhex('10FD017CAA7BD0119E0C00A0C922E6EC')
    chm[40:56] = bytes.fromhex('11FD017CAA7BD0119E0C00A0C922E6EC')
    struct.pack_into('<IIQ', chm, 96, 0x1FE, 0, len(chm))
    chm[200:4096] = bytes((i % 251) + 1 for i in range(3896))
    write('help.chm', bytes(chm))

    dbx = bytearray(2048)
    dbx[0:16] = bytes.fromhex('CFAD12FEC5FD746F66E3D1119A4E00C0')
    struct.pack_into('<I', dbx, 124, len(dbx))
    write('inbox.dbx', bytes(dbx))

    sentinel = bytes.fromhex('6840F8F7922AB5EF18DD0BF1F1BBE9EB')
    dwg = bytearray(3108)
    dwg[0:8] = b'AC1018\0\0'
    dwg[128:144] = sentinel
    dwg[3000:3016] = sentinel   # repeated near the end, 108 bytes before it
    dwg[3016:3108] = b'\x55' * 92
    write('part.dwg', bytes(dwg))

    emf = bytearray(1200)
    struct.pack_into('<II', emf, 0, 1, 108)
    emf[40:44] = b' EMF'
    struct.pack_into('<IIHH', emf, 44, 0x10000, len(emf), 3, 0)
    struct.pack_into('<II', emf, 1192, 14, 20)
    write('chart.emf', bytes(emf))

    fh = bytearray(bytes.fromhex('1C0100000200041C0114000200141C01') + bytes(18) + b'11' + bytes(1000))
    fh += b'Decode\0\xff\xff\xff\xff'
    write('poster.fh11', bytes(fh))

    word2 = bytearray(1536)
    word2[0:4] = bytes.fromhex('DBA52D00')
    struct.pack_into('<IH', word2, 292, 1400, 100)
    word2[512:1400] = b'word two text ' * 63 + b'word t'
    write('word2.doc', bytes(word2))

    mdb = bytearray(8192)
    mdb[0:20] = b'\x00\x01\x00\x00Standard Jet DB\x00'
    for page, kind in ((1, 1), (2, 2), (3, 4)):
        mdb[page * 2048] = kind
        mdb[page * 2048 + 1] = 1
    write('store.mdb', bytes(mdb))

    track = bytes([0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20])
    for note in range(60, 72):
        track += bytes([0x00, 0x90, note, 0x40, 0x60, 0x80, note, 0x00])
    track += bytes([0x00, 0xFF, 0x2F, 0x00])
    write('tune.mid', b'MThd' + struct.pack('>IHHH', 6, 0, 1, 96) + b'MTrk' + struct.pack('>I', len(track)) + track)

    write('notes.one', bytes.fromhex('E4525C7B8CD8A74DAEB15378D02996D3') + bytes(range(256)) * 8)

    pst = bytearray(4096)
    pst[0:4] = b'!BDN'
    pst[10] = 23
    struct.pack_into('<I', pst, 184, len(pst))
    pst[512:4096] = b'\x2A' * 3584
    write('mail.pst', bytes(pst))

    payload = b'stored member of a hand-built RAR archive\n' * 20
    name = b'readme.txt'
    main = struct.pack('<HBHH', 0x9090, 0x73, 0x0000, 13) + bytes(6)
    filehead = struct.pack('<HBHHIIBIIBBHI', 0x1234, 0x74, 0x8000, 32 + len(name), len(payload), len(payload),
                           2, 0, 0, 20, 0x30, len(name), 0x20) + name
    write('bundle.rar', b'Rar!\x1a\x07\x00' + main + filehead + payload + bytes.fromhex('C43D7B00400700'))

    vrsn = b'vrsn' + struct.pack('<I', 2) + b'\x2c\x01'
    body = b'CDR9' + vrsn + b'LIST' + struct.pack('<I', 200) + b'doc ' + bytes(range(196))
    write('logo.cdr', b'RIFF' + struct.pack('<I', len(body)) + body)
    body = b'CMX1' + b'cont' + struct.pack('<I', 40) + b'{Corel Binary Meta File}' + bytes(16) + bytes(range(200))
    write('clip.cmx', b'RIFF' + struct.pack('<I', len(body)) + body)

    # Illustrator: a PDF whose first lines carry a PostScript header, ending in CR LF.
    with open(os.path.join(d, 'report.pdf'), 'rb') as src:
        pdf = src.read()
    first = pdf.index(b'\n') + 1
    ai = pdf[:first] + b'%!PS-Adobe-3.0 \r\n' + pdf[first:]
    ai = ai[:ai.rindex(b'%%EOF')] + b'%%EOF\r\n'
    write('artwork.ai', ai)

    text = '<html><head><title>wide</title></head><body>' + 'wide text ' * 80 + '</body></html>'
    write('wide.htm', b'\xff\xfe' + text.encode('utf-16-le') + '\n'.encode('utf-16-le'))

    # DOS EPS binary header: PostScript first, then the TIFF preview.
    with open(drawing_ps, 'rb') as src:
        ps = src.read()
    with open(preview_tif, 'rb') as src:
        tif = src.read()
    header = bytes.fromhex('C5D0D3C6') + struct.pack('<IIIIIIH', 30, len(ps), 0, 0, 30 + len(ps), len(tif), 0xFFFF)
    write('drawing.eps', header + ps + tif)


def carve(d, image, manifest):
    names = sorted(os.listdir(d))
    # Zero pages would continue an Access database: the GIF follows it directly.
    names.remove('anim.gif')
    names.insert(names.index('store.mdb') + 1, 'anim.gif')
    offset = 64 * 512
    lines = []
    with open(image, 'wb') as out:
        for name in names:
            with open(os.path.join(d, name), 'rb') as src:
                data = src.read()
            ext = name.rsplit('.', 1)[1]
            # Every file is sized to its length; OneNote has no size to find.
            size = str(len(data))
            if ext == 'one':
                size = str(0x100000)
            only = ' only' if name == 'word2.doc' else ''   # found when DOC is the only selected type
            lines.append('%s %d %d %s%s\n' % (name, TYPES[ext], offset // 512, size, only))
            out.seek(offset)
            out.write(data)
            end = offset + len(data)
            offset = (end + 4095) // 4096 * 4096
            if name != 'store.mdb':
                offset += 4096
        out.truncate(offset + 64 * 512)
    with open(manifest, 'w') as out:
        out.writelines(lines)


if __name__ == '__main__':
    if sys.argv[1] == '--carve':
        carve(*sys.argv[2:5])
    else:
        handbuilt(*sys.argv[1:4])
