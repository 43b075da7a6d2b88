#!/bin/bash
# make-gui-fixtures.sh DIR
#
# Disks for the desktop application's page-flow tests, written into DIR:
#   many-volumes.img  48 MiB, no partition table: ten FAT16 volumes of 4 MiB
#                     at 1 MiB steps (labels VOL0..VOL9, made with mkfs.fat
#                     and filled with mtools), each holding NOTE.TXT. The full
#                     scan finds and suggests all ten, more than the eight
#                     that can be built at once.
. "$(dirname "$0")/lib/fixture-lib.sh"
dir=${1:?usage: make-gui-fixtures.sh DIR}
fixture_begin "$dir/many-volumes.img"
t=$fixture_tmp

truncate -s 48M "$t/disk.img"
for i in 0 1 2 3 4 5 6 7 8 9; do
    rm -f "$t/vol.img"
    mkfs.fat -F 16 -s 1 -n "VOL$i" -C "$t/vol.img" 4096 >/dev/null
    fixture_text "$t/note.txt" $((20 + i)) "volume$i"
    mcopy -i "$t/vol.img" "$t/note.txt" ::NOTE.TXT
    fixture_place "$t/disk.img" "$t/vol.img" $((2048 + i * 8192))
done
mv "$t/disk.img" "$dir/many-volumes.img"
