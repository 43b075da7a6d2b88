#!/bin/bash
# make-image-format-fixtures.sh DIR
#
# The FAT16, NTFS and partitioned fixtures (fat16.img, ntfs.img and the demo
# disk demo.img with its FAT32 and NTFS partitions, already in DIR) converted by the formats' own tools, for the
# image-format tests, written into DIR/imgfmt/:
#   SRC.E01…       ewfacquire, deflate, in 1 MiB segments (a set of several)
#   SRC.vmdk       qemu-img convert -O vmdk (a monolithic sparse extent)
#   SRC.vhdx       qemu-img convert -O vhdx (dynamic)
#   SRC.vhd        qemu-img convert -O vpc (dynamic, the raw size kept)
#   SRC.qcow2      qemu-img convert -O qcow2
#   SRC.raw.001…   split -b 1M of the raw image (16M for the demo disk)
#   fat16-fixed.vhd  qemu-img convert -O vpc, subformat=fixed (footer only)
# and damaged the way copies get damaged:
#   missing/ntfs.E01…  the NTFS set without its second segment
#   missing/fat16.raw.001…  the FAT16 pieces without the second
#   truncated.vmdk     ntfs.vmdk cut at 60 % of its length
#   badchunk.E01       fat16.img acquired without compression, one byte of
#                      "Frag/Fragmented video.mov" flipped inside its chunk
#   badchunk.offset    the byte of fat16.img under that flipped byte
. "$(dirname "$0")/lib/fixture-lib.sh"

dir=${1:?usage: make-image-format-fixtures.sh DIR}
out=$dir/imgfmt
fixture_begin "$dir/imgfmt.stamp"
t=$fixture_tmp

# ewf SOURCE TARGET COMPRESSION SEGMENT_BYTES: an unattended acquisition with
# case metadata, MD5 and SHA1 stored.
ewf() {
    ewfacquire -u -q -t "$2" -c "$3" -S "$4" -d sha1 -C "KX-31" -D "Image format fixture" \
        -e "Korvix tests" -E "EV-$(basename "$1" .img)" -N "made by make-image-format-fixtures.sh" \
        "$1" >/dev/null
}

for src in fat16 ntfs demo; do
    raw=$dir/$src.img
    ewf "$raw" "$t/$src" deflate:fast 1048576
    qemu-img convert -q -f raw -O vmdk "$raw" "$t/$src.vmdk"
    qemu-img convert -q -f raw -O vhdx "$raw" "$t/$src.vhdx"
    qemu-img convert -q -f raw -O vpc -o force_size=on "$raw" "$t/$src.vhd"
    qemu-img convert -q -f raw -O qcow2 "$raw" "$t/$src.qcow2"
    # Pieces of 1 MiB, of 16 MiB for the 112 MiB demo disk.
    split -b "$([ "$src" = demo ] && echo 16M || echo 1M)" --numeric-suffixes=1 -a 3 "$raw" "$t/$src.raw."
done
qemu-img convert -q -f raw -O vpc -o subformat=fixed,force_size=on "$dir/fat16.img" "$t/fat16-fixed.vhd"
[ -e "$t/ntfs.E03" ] || { echo "make-image-format-fixtures: ntfs.E01 is not a set of several segments" >&2; exit 1; }

mkdir "$t/missing"
for f in "$t"/ntfs.E??; do [ "${f##*.}" = E02 ] || cp "$f" "$t/missing/"; done
for f in "$t"/fat16.raw.*; do [ "${f##*.}" = 002 ] || cp "$f" "$t/missing/"; done

cp "$t/ntfs.vmdk" "$t/truncated.vmdk"
truncate -s $(($(stat -c %s "$t/ntfs.vmdk") * 6 / 10)) "$t/truncated.vmdk"

# An uncompressed acquisition keeps the chunk's bytes as they are: flip one
# in the middle of the fragmented file's first piece.
ewf "$dir/fat16.img" "$t/badchunk" none 1099511627776
python3 - "$dir/fat16.img" "$dir/fat16.files/Frag/Fragmented video.mov" "$t/badchunk.E01" "$t/badchunk.offset" <<'PY'
import sys
raw, data = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read()
probe = data[:1024]
at_raw = raw.find(probe)
image = bytearray(open(sys.argv[3], 'rb').read())
at_image = image.find(probe)
if at_raw < 0 or at_image < 0 or raw.count(probe) != 1 or image.count(probe) != 1:
    sys.exit("badchunk: the file's first bytes are not found once in the images")
image[at_image + 100] ^= 0xFF
open(sys.argv[3], 'wb').write(image)
open(sys.argv[4], 'w').write(f"{at_raw + 100}\n")
PY

touch "$t/stamp"
chmod 755 "$t"
rm -rf "$out"
mv "$t" "$out"
fixture_tmp=""
