#!/bin/bash
# make-ntfs-names-fixtures.sh OUTDIR
#
# NTFS volumes as other systems leave them, made with mkntfs and filled
# through an ntfs-3g mount (streams_interface=xattr for named streams):
#   ntfs-names.img      8 MiB, 4 KiB clusters: one file hard-linked into three
#                       folders; files named with ':', '\' and '|'; a file with
#                       named data streams; "vdl.bin", grown with truncate so
#                       that its initialized size ends before its size (ntfs-3g
#                       writes it so); "vdl-patched.bin", whose clusters hold
#                       data past an initialized size of 5000 (the size patched
#                       in its $DATA attribute: no Linux tool leaves stale data
#                       there); and folder "$RmMetadata" with file "$Deleted"
#                       moved under $Extend (their $FILE_NAME parent patched to
#                       record 11: ntfs-3g does not create files in $Extend).
#   ntfs-names.manifest fixture_ntfs_manifest of the mount before the $Extend patch.
#   ntfs-names.records  path<TAB>record number of the linked file.
#   ntfs-names.streams  path<TAB>stream name<TAB>size, from the mount.
#   ntfs-names.expected/ every file (and stream, as "name%3Astream") copied out
#                       of a read-only ntfs-3g mount of the finished image
#                       ('\' in names as '_', as recovery writes it).
#   ntfs-bigmft.img     16 MiB: the $MFT grown through thousands of
#                       one-cluster gaps until its run list fills record 0,
#                       which then keeps $STANDARD_INFORMATION, $DATA and
#                       $BITMAP and moves its $FILE_NAME to an extension record.
#   ntfs-bigmft.manifest fixture_ntfs_manifest of that volume.
. "$(dirname "$0")/lib/fixture-lib.sh"

out=${1:?usage: make-ntfs-names-fixtures.sh OUTDIR}
patch_record() { python3 "$(dirname "$0")/lib/ntfs_patch.py" "$@"; }
mkdir -p "$out"
fixture_begin "$out/ntfs-names.img"
t=$fixture_tmp

truncate -s 8M "$t/ntfs-names.img"
mkntfs -F -Q -q -c 4096 -L "NAMES" "$t/ntfs-names.img" >/dev/null 2>&1
fixture_ntfs_mount_with "$t/ntfs-names.img" streams_interface=xattr
m=$fixture_mount

mkdir -p "$m/Shared" "$m/Alpha" "$m/Beta/Deep" "$m/Odd" "$m/RmMetadata-src"
fixture_binary "$m/Shared/linked.bin" 9000 61
ln "$m/Shared/linked.bin" "$m/Alpha/linked.bin"
ln "$m/Shared/linked.bin" "$m/Beta/Deep/another name.bin"
fixture_text "$m/Odd/time 12:30.txt" 3 "Colon"
fixture_text "$m/Odd/back\\slash.txt" 4 "Backslash"
fixture_text "$m/Odd/pipe|name.txt" 5 "Pipe"
fixture_binary "$m/Odd/a:b|c\\d.bin" 6000 62
fixture_text "$m/report.doc" 30 "Report"
python3 - "$m/report.doc" <<'PY'
import os, sys
os.setxattr(sys.argv[1], "user.Zone.Identifier", b"[ZoneTransfer]\r\nZoneId=3\r\n")
os.setxattr(sys.argv[1], "user.big", bytes((i * 7 + 3) % 251 for i in range(20000)))
PY
# Valid data length: 10000 bytes written, then the file grown to 100000.
fixture_binary "$m/vdl.bin" 10000 63
truncate -s 100000 "$m/vdl.bin"
fixture_binary "$m/vdl-patched.bin" 20000 64
fixture_text "$m/RmMetadata-src/Deleted-src" 2 "Extend"
mv "$m/RmMetadata-src/Deleted-src" "$m/RmMetadata-src/\$Deleted"
mv "$m/RmMetadata-src" "$m/\$RmMetadata"

printf 'Shared/linked.bin\t%s\n' "$(stat -c %i "$m/Shared/linked.bin")" > "$t/ntfs-names.records"
python3 - "$m/report.doc" "$t/ntfs-names.streams" <<'PY'
import os, sys
with open(sys.argv[2], "w") as f:
    for name in sorted(os.listxattr(sys.argv[1])):
        if name.startswith("user."):
            f.write(f"report.doc\t{name[5:]}\t{len(os.getxattr(sys.argv[1], name))}\n")
PY
vdl_patched=$(stat -c %i "$m/vdl-patched.bin")
rmmeta=$(stat -c %i "$m/\$RmMetadata")
fixture_ntfs_manifest "$m" "$t/ntfs-names.manifest"
fixture_ntfs_unmount

patch_record "$t/ntfs-names.img" "$vdl_patched" initialized 5000
patch_record "$t/ntfs-names.img" "$rmmeta" parent 11

# What ntfs-3g reads from the finished image.
exp=$t/ntfs-names.expected
mkdir -p "$exp"
fixture_ntfs_mount_with "$t/ntfs-names.img" ro,streams_interface=xattr
python3 - "$fixture_mount" "$exp" <<'PY'
import os, shutil, sys
root, exp = sys.argv[1], sys.argv[2]
for d, dirs, files in os.walk(root):
    for name in files:
        src = os.path.join(d, name)
        rel = os.path.relpath(src, root).replace("\\", "_")
        os.makedirs(os.path.dirname(os.path.join(exp, rel)), exist_ok=True)
        shutil.copyfile(src, os.path.join(exp, rel))
        for x in os.listxattr(src):
            if x.startswith("user."):
                open(os.path.join(exp, rel) + "%3A" + x[5:], "wb").write(os.getxattr(src, x))
PY
fixture_ntfs_unmount

# The big $MFT: fill the volume with one-cluster files, free every other
# one, then create empty files until the $MFT has grown through the gaps.
truncate -s 16M "$t/ntfs-bigmft.img"
mkntfs -F -Q -q -c 4096 -L "BIGMFT" "$t/ntfs-bigmft.img" >/dev/null 2>&1
fixture_ntfs_mount "$t/ntfs-bigmft.img"
python3 - "$fixture_mount" <<'PY'
import os, sys
m = sys.argv[1]
os.mkdir(f"{m}/fill")
n = 0
try:
    while True:
        with open(f"{m}/fill/f{n:05d}", "wb") as f:
            f.write(bytes([n % 251]) * 4096)
        n += 1
except OSError:
    if os.path.exists(f"{m}/fill/f{n:05d}"):
        os.remove(f"{m}/fill/f{n:05d}")
for i in range(0, n, 2):
    os.remove(f"{m}/fill/f{i:05d}")
os.mkdir(f"{m}/many")
try:
    for k in range(6000):
        open(f"{m}/many/e{k:05d}", "wb").close()
except OSError:
    pass  # the volume is full: the $MFT cannot grow further
PY
fixture_ntfs_manifest "$fixture_mount" "$t/ntfs-bigmft.manifest"
fixture_ntfs_unmount

rm -rf "$out/ntfs-names.expected"
mv "$exp" "$out/ntfs-names.expected"
for f in ntfs-names.manifest ntfs-names.records ntfs-names.streams ntfs-bigmft.manifest ntfs-bigmft.img ntfs-names.img; do
    mv "$t/$f" "$out/$f"
done
