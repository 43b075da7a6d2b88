#!/bin/bash
# make-name-fixtures.sh OUTDIR
#
# Volumes whose file names are hostile, as a damaged or crafted disk can hold
# them: "/", "\", "..", ".", control characters, NUL, an unpaired surrogate,
# names of 255 UTF-16 units whose UTF-8 form is far above 255 bytes, folders
# named ".." and "../../x", and two files of one folder with the same name.
#   names-fat.img   FAT16 (mkfs.fat, mtools)
#   names-ntfs.img  NTFS (mkntfs, ntfs-3g)
#   names-*.ids     one line per file of each volume: the marker it holds
#
# No tool writes such names, so the files are made with harmless names of
# the same length (FAT long names may also get shorter) and the name bytes are
# patched by hand afterwards: the long-name entries and one 8.3 entry of FAT,
# and the UTF-16 names of NTFS's $FILE_NAME attributes and index entries.
# NTFS records and index blocks keep the last two bytes of each sector in
# their update sequence array, so the patch undoes the fixups first and redoes
# them after. Neither format holds more than 255 UTF-16 units in a name, so
# the "300-character" case is 255 units of multi-byte characters.
. "$(dirname "$0")/lib/fixture-lib.sh"

out=${1:?usage: make-name-fixtures.sh OUTDIR}
mkdir -p "$out"
fixture_begin "$out/names-fat.img"
t=$fixture_tmp

# The plan: which files to make, under which harmless names, and the hostile
# names they get. Files at the root unless a folder is given; each file holds
# its own marker, "korvix name NN".
python3 - "$t" <<'PY'
import json, sys
t = sys.argv[1]
hostile = [
    # (id, filesystems: f FAT, n NTFS, folder id or None, is a folder, name)
    ("01", "fn", None, False, "../../escape.txt"),
    ("02", "fn", None, False, "/etc/evil.txt"),
    ("03", "fn", None, False, "dir/../../up.txt"),
    ("04", "f", None, False, "ctl\x01\x1b\x7f.txt"),
    ("04", "n", None, False, "ctl\x00\x01\x1b\x7f.txt"),
    ("05", "fn", None, False, "..\\..\\win.txt"),
    ("06", "fn", None, False, ".."),
    ("07", "fn", None, False, "."),
    ("08", "fn", None, False, "\u00e9" * 251 + ".txt"),
    ("09", "fn", None, False, "\u65e5" * 255),
    ("10", "n", None, False, "\ud800bad.txt"),
    ("11", "fn", None, False, "a.txt"),
    ("12", "fn", None, False, "a.txt"),
    ("20", "fn", None, True, ".."),
    ("21", "fn", "20", False, "inside.txt"),
    ("22", "fn", None, True, "../../x"),
    ("23", "fn", "22", False, "deep/../../../../deeper.txt"),
]
plan = []
originals = {}
for ident, fss, folder, is_dir, name in hostile:
    for fs in fss:
        # FAT long names may be patched shorter (a NUL ends them); the space
        # makes mtools write a long name at all. NTFS names keep their length.
        length = len(name)
        if fs == "f":
            original = f"k{ident} z" + "z" * max(0, length - 5)
        elif length >= 3:
            original = (f"K{ident}" + "z" * length)[:length]
        else:
            original = "W" if length == 1 else f"Y{ident[-1]}"
        originals[fs, ident] = original
        parent = originals[fs, folder] if folder else "-"
        plan.append({"id": ident, "fs": fs, "parent": parent, "dir": is_dir, "name": name, "original": original})
json.dump(plan, open(f"{t}/plan.json", "w"), ensure_ascii=True)
with open(f"{t}/plan.tsv", "w") as tsv:
    for p in plan:
        tsv.write(f'{p["fs"]}\t{p["id"]}\t{p["parent"]}\t{int(p["dir"])}\t{p["original"]}\n')
PY
planned() { awk -F'\t' -v fs="$1" -v OFS='\t' '$1 == fs { print $2, $3, $4, $5 }' "$t/plan.tsv"; }

# FAT16, made with mkfs.fat and filled with mtools.
f=$t/names-fat.img
truncate -s 16M "$f"
mkfs.fat -F 16 -n NAMES -i 4b525603 "$f" >/dev/null
# A short-name-only file whose 8.3 entry gets patched.
printf 'korvix name 30\n' > "$t/marker"
mcopy -i "$f" "$t/marker" ::/SHORT83.TXT
while IFS=$'\t' read -r id parent dir original; do
    if [ "$parent" = - ]; then parent=""; else parent="/$parent"; fi
    if [ "$dir" = 1 ]; then
        mmd -i "$f" "::$parent/$original"
    else
        printf 'korvix name %s\n' "$id" > "$t/marker"
        mcopy -i "$f" "$t/marker" "::$parent/$original"
    fi
done < <(planned f)

# NTFS, made with mkntfs and filled through ntfs-3g.
n=$t/names-ntfs.img
truncate -s 16M "$n"
mkntfs -F -Q -q -c 4096 -L NAMES "$n" >/dev/null 2>&1
fixture_ntfs_mount "$n"
m=$fixture_mount
while IFS=$'\t' read -r id parent dir original; do
    if [ "$parent" = - ]; then parent=""; else parent="/$parent"; fi
    if [ "$dir" = 1 ]; then
        mkdir "$m$parent/$original"
    else
        printf 'korvix name %s\n' "$id" > "$m$parent/$original"
    fi
done < <(planned n)
fixture_ntfs_unmount

python3 - "$t/plan.json" "$f" "$n" <<'PY'
import json, re, struct, sys
plan = json.load(open(sys.argv[1]))
fat_path, ntfs_path = sys.argv[2], sys.argv[3]

def u16(s):
    return s.encode("utf-16-le", "surrogatepass")

# FAT: every run of long-name entries (attribute 0x0F) that ends in an 8.3
# entry, anywhere in the image, 32-byte aligned; the files hold only marker
# text, so nothing else looks like one.
fat = bytearray(open(fat_path, "rb").read())
wanted = {p["original"]: p["name"] for p in plan if p["fs"] == "f"}
slots = [(1, 5), (14, 6), (28, 2)]
patched = 0
pos = 0
while pos + 32 <= len(fat):
    if fat[pos + 11] == 0x0F and fat[pos] & 0x40 and 1 <= (fat[pos] & 0x1F) <= 20:
        count = fat[pos] & 0x1F
        entries = [pos + 32 * i for i in range(count)]  # last part first
        units = []
        for e in reversed(entries):
            for off, k in slots:
                units += struct.unpack_from(f"<{k}H", fat, e + off)
        text = "".join(map(chr, units)).split("\0")[0]
        if text in wanted:
            name = u16(wanted[text])
            raw = name + (b"\0\0" if len(name) < 26 * count else b"")
            raw += b"\xff" * (26 * count - len(raw))
            i = 0
            for e in reversed(entries):
                for off, k in slots:
                    fat[e + off:e + off + 2 * k] = raw[i:i + 2 * k]
                    i += 2 * k
            patched += 1
        pos += 32 * count
        continue
    pos += 32
assert patched == len(wanted), (patched, len(wanted))
# The 8.3 entry: slash, dots, a control character and a backslash.
i = fat.find(b"SHORT83 TXT")
assert i > 0
fat[i:i + 11] = b"E/../\x01\x1b\\" + b"/.."
open(fat_path, "wb").write(fat)

# NTFS: undo the fixups of each FILE record and INDX block, replace the
# name after its length and namespace bytes, redo the fixups.
ntfs = bytearray(open(ntfs_path, "rb").read())
names = {p["original"]: p["name"] for p in plan if p["fs"] == "n"}
found = {k: 0 for k in names}

def patch_block(start, size):
    usa_ofs, usa_count = struct.unpack_from("<HH", ntfs, start + 4)
    if usa_count < 2 or (usa_count - 1) * 512 != size or usa_ofs + 2 * usa_count > size:
        return
    block = bytearray(ntfs[start:start + size])
    usn = block[usa_ofs:usa_ofs + 2]
    for s in range(1, usa_count):
        end = s * 512
        if block[end - 2:end] != usn:
            return
        block[end - 2:end] = block[usa_ofs + 2 * s:usa_ofs + 2 * s + 2]
    for original, name in names.items():
        pattern = re.escape(bytes([len(original)])) + b"[\x00-\x03]" + re.escape(u16(original))
        for match in re.finditer(pattern, bytes(block)):
            block[match.start() + 2:match.end()] = u16(name)
            found[original] += 1
    for s in range(1, usa_count):
        end = s * 512
        block[usa_ofs + 2 * s:usa_ofs + 2 * s + 2] = block[end - 2:end]
        block[end - 2:end] = usn
    ntfs[start:start + size] = block

for start in range(0, len(ntfs) - 1024, 512):
    magic = ntfs[start:start + 4]
    if magic == b"FILE":
        patch_block(start, 1024)
    elif magic == b"INDX":
        patch_block(start, 4096)
missing = [k for k, v in found.items() if v == 0]
assert not missing, missing
open(ntfs_path, "wb").write(ntfs)

for fs, path, extra in (("f", fat_path, {"30"}), ("n", ntfs_path, set())):
    ids = sorted({p["id"] for p in plan if p["fs"] == fs and not p["dir"]} | extra)
    open(f"{path}.ids", "w").write("".join(f"korvix name {i}\n" for i in ids))
PY

mv "$f.ids" "$out/names-fat.ids"
mv "$n.ids" "$out/names-ntfs.ids"
mv "$n" "$out/names-ntfs.img"
mv "$f" "$out/names-fat.img"
