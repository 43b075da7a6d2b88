#!/bin/bash
# make-browser-bench-image.sh OUTPUT: a FAT32 volume of 100 000 small files
# for the file browser's benchmark (bench/browser-bench.sh): "big" holds
# 10 000 of them, and 9 folders of 10 subfolders of 1000 files hold the
# rest. Made with mkfs.fat and mtools; the files are written in batches by
# one mcopy per folder. Names are 8.3 in lower case, every tenth a long one
# (mtools makes unique ~N short names slowly).
. "$(dirname "$0")/lib/fixture-lib.sh"

out=${1:?usage: make-browser-bench-image.sh OUTPUT}
fixture_begin "$out"
t=$fixture_tmp

python3 - "$t/tree" <<'PY'
import os, sys
top = sys.argv[1]
def fill(folder, count, tag):
    os.makedirs(folder)
    for i in range(count):
        name = f"Long file name {i:05d}.txt" if i % 10 == 0 else f"f{i:05d}.txt"
        with open(os.path.join(folder, name), "w") as f:
            f.write(f"{tag} {i}\n")
fill(os.path.join(top, "big"), 10000, "big")
for s in range(9):
    for d in range(10):
        fill(os.path.join(top, f"set{s}", f"dir{d}"), 1000, f"set{s}/dir{d}")
PY

truncate -s 256M "$t/bench.img"
mkfs.fat -F 32 -s 1 -n BROWSE100K "$t/bench.img" >/dev/null
mcopy -s -i "$t/bench.img" "$t/tree"/* ::/
mv "$t/bench.img" "$out"
