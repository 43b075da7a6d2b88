#!/bin/bash
# make-hostile-fixtures.sh OUTDIR [DEPTH]
#
# Volumes shaped the way hostile or badly damaged disks are, for the tests
# and benchmarks that bound time, memory and output:
#   fat16-deep.img   a FAT16 volume holding one chain of DEPTH (default 1000)
#                    nested folders "d" with leaf.txt at the bottom, copied in
#                    with mcopy -s (mtools gives up a little past 2000).
. "$(dirname "$0")/lib/fixture-lib.sh"

out=${1:?usage: make-hostile-fixtures.sh OUTDIR [DEPTH]}
depth=${2:-1000}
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
