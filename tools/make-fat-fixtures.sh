#!/bin/bash
# make-fat-fixtures.sh OUTDIR
#
# FAT12, FAT16 and FAT32 volume images for the FAT tests, made with mkfs.fat
# and mtools, each holding the same tree:
#   README.TXT, notes.txt (8.3 names, one stored in lower case), EMPTY.DAT,
#   Documents/Reports/Annual report 2026.txt (long names, nested folders),
#   Documents/letter.doc, Photos/..., Frag/Fragmented video.mov (laid over
#   the gap a deleted file left, so its clusters are in two pieces);
#   deleted: OLDNOTE.TXT and "Documents/old draft.txt" (mdel), folder Trash
#   (mdeltree) with two files.
# Beside each fatNN.img:
#   fatNN.list      what mdir shows of the live tree: kind, path, size, mtime
#   fatNN.files/    the live files as mcopy reads them back
#   fatNN-fat2.img  the same volume with its first FAT copy overwritten by
#                   zeros, so that only the second copy can serve
#   fatNN-cut.img   the volume truncated to 60 % of its size
# deleted/          the contents of the deleted files
#
# The same tree on volumes whose own sector is larger than 512 bytes
# (mkfs.fat -S), as 4K-native disks and some USB bridges hold them:
#   fat12k2 (2048-byte sectors), fat16k1 (1024), fat16k4 (4096),
#   fat32k1 (1024) and fat32k4 (4096; 272 MiB, the least FAT32 holds with
#   4 KiB clusters, kept sparse).
#
# make-fat-fixtures.sh --bench OUTPUT
#
# A 256 MiB FAT32 volume holding 100 000 small files in 100 folders, for
# the tree-build benchmark. Most names fit 8.3 (in lower case); every tenth
# file has a long name. (mtools makes unique ~N short names slowly, so a
# folder full of long names would take minutes to write.)
. "$(dirname "$0")/lib/fixture-lib.sh"

if [ "${1:-}" = --bench ]; then
    out=${2:?usage: make-fat-fixtures.sh --bench OUTPUT}
    fixture_begin "$out"
    t=$fixture_tmp
    mkdir -p "$t/tree"
    (
        cd "$t/tree"
        for d in $(seq -w 0 99); do
            mkdir "dir$d"
            for i in $(seq -w 0 999); do
                if [ "${i: -1}" = 0 ]; then name="Long document name $i.txt"; else name="doc$i.txt"; fi
                printf 'file %s of folder %s\n' "$i" "$d" > "dir$d/$name"
            done
        done
    )
    truncate -s 256M "$t/bench.img"
    mkfs.fat -F 32 -s 1 -n BENCH "$t/bench.img" >/dev/null
    mcopy -s -i "$t/bench.img" "$t/tree"/* ::/
    mv "$t/bench.img" "$out"
    exit 0
fi

out=${1:?usage: make-fat-fixtures.sh OUTDIR}
mkdir -p "$out"
fixture_begin "$out/fat12.img"
t=$fixture_tmp

src=$t/src
mkdir -p "$src"
fixture_text "$src/readme.txt" 20 "Korvix FAT"
fixture_text "$src/notes.txt" 400 "Notes"
fixture_text "$src/report.txt" 3000 "Quarterly report"
fixture_text "$src/letter.txt" 50 "Letter"
fixture_binary "$src/photo.jpg" 70000 7
fixture_binary "$src/holiday.png" 45000 11
fixture_binary "$src/filler1.bin" 6000 17
fixture_binary "$src/gap.bin" 9000 19
fixture_binary "$src/filler2.bin" 3000 23
fixture_binary "$src/fragmented.mov" 30000 29
fixture_text "$src/old-draft.txt" 800 "Draft"
fixture_text "$src/oldnote.txt" 60 "Old note"
fixture_binary "$src/trip.mov" 20000 31
fixture_text "$src/todo.txt" 30 "To do"
: > "$src/empty.dat"
# Fixed, distinct modification times; mcopy -m keeps them.
n=0
for f in "$src"/*; do
    n=$((n + 1))
    touch -d "2023-0$((n % 9 + 1))-1$((n % 10)) 1$((n % 10)):$((n * 3 % 60 + 10)):$((n * 7 % 50 + 2))" "$f"
done

# mdir's listing as "kind<TAB>path<TAB>size<TAB>YYYY-MM-DD HH:MM".
list_volume() {
    mdir -/ -a -i "$1" ::/ | perl -ne '
        if (/^Directory for ::\/(.*?)\/?\s*$/) { $dir = $1; next }
        next unless /^(.{8}) (.{3}) +(<DIR>|\d+) +(\d{4}-\d\d-\d\d) +(\d+):(\d\d)  ?(.*?)\s*$/;
        my ($base, $ext, $size, $date, $h, $m, $long) = ($1, $2, $3, $4, $5, $6, $7);
        $base =~ s/\s+$//; $ext =~ s/\s+$//;
        next if $base eq "." || $base eq "..";
        my $name = $long ne "" ? $long : ($ext ne "" ? "$base.$ext" : $base);
        my $path = $dir eq "" ? $name : "$dir/$name";
        my $dir_entry = $size eq "<DIR>";
        printf "%s\t%s\t%s\t%s %02d:%s\n", $dir_entry ? "d" : "f", $path, $dir_entry ? 0 : $size, $date, $h, $m;'
}

# make_volume NAME MEGABYTES MKFS-OPTIONS...
make_volume() {
    local name=$1 megabytes=$2
    shift 2
    local f=$t/$name.img
    truncate -s "${megabytes}M" "$f"
    mkfs.fat "$@" -n "VOL ${name^^}" -i 4b525602 "$f" >/dev/null
    local c="mcopy -m -i $f"
    mmd -i "$f" ::/Documents ::/Documents/Reports ::/Photos ::/Frag ::/Trash
    $c "$src/readme.txt" ::/README.TXT
    $c "$src/notes.txt" ::/notes.txt
    $c "$src/empty.dat" ::/EMPTY.DAT
    $c "$src/report.txt" "::/Documents/Reports/Annual report 2026.txt"
    $c "$src/letter.txt" ::/Documents/letter.doc
    $c "$src/old-draft.txt" "::/Documents/old draft.txt"
    $c "$src/photo.jpg" "::/Photos/Summer photo.jpg"
    $c "$src/holiday.png" ::/Photos/HOLIDAY.PNG
    $c "$src/oldnote.txt" ::/OLDNOTE.TXT
    $c "$src/trip.mov" "::/Trash/trip video.mov"
    $c "$src/todo.txt" "::/Trash/To do list.txt"
    $c "$src/filler1.bin" ::/Frag/FILLER1.BIN
    $c "$src/gap.bin" ::/Frag/GAP.BIN
    $c "$src/filler2.bin" ::/Frag/FILLER2.BIN
    mdel -i "$f" ::/Frag/GAP.BIN
    # The volume's own sector size (boot sector word at 11).
    local bps
    bps=$(od -An -tu2 -j11 -N2 "$f" | tr -d ' ')
    # FAT32 keeps a next-free hint in its FSInfo sector (sector 1, offset
    # 0x1EC) that would send the next file past the gap; clear it.
    case $name in fat32*)
        printf '\xff\xff\xff\xff' | dd of="$f" bs=1 seek=$((bps + 0x1EC)) conv=notrunc status=none
    esac
    $c "$src/fragmented.mov" "::/Frag/Fragmented video.mov"
    # Deleted last, so that no later file takes their clusters.
    mdel -i "$f" ::/OLDNOTE.TXT "::/Documents/old draft.txt"
    mdeltree -i "$f" ::/Trash

    list_volume "$f" > "$t/$name.list"
    mkdir -p "$t/$name.files"
    mcopy -s -n -m -i "$f" "::/*" "$t/$name.files/"

    # The first FAT copy starts after the reserved sectors (boot sector word at 14).
    local reserved
    reserved=$(od -An -tu2 -j14 -N2 "$f" | tr -d ' ')
    cp --sparse=always "$f" "$t/$name-fat2.img"
    dd if=/dev/zero of="$t/$name-fat2.img" bs=512 seek=$((reserved * bps / 512)) count=2 conv=notrunc status=none
    cp --sparse=always "$f" "$t/$name-cut.img"
    truncate -s $((megabytes * 1024 * 1024 * 6 / 10)) "$t/$name-cut.img"
}

make_volume fat12 4 -F 12
make_volume fat16 16 -F 16
make_volume fat32 40 -F 32 -s 1
make_volume fat12k2 4 -F 12 -S 2048
make_volume fat16k1 16 -F 16 -S 1024
make_volume fat16k4 32 -F 16 -S 4096 -s 1
make_volume fat32k1 70 -F 32 -S 1024 -s 1
make_volume fat32k4 272 -F 32 -S 4096 -s 1

mkdir -p "$t/deleted"
cp "$src/old-draft.txt" "$src/oldnote.txt" "$src/trip.mov" "$src/todo.txt" "$t/deleted/"

for name in fat12 fat16 fat32 fat12k2 fat16k1 fat16k4 fat32k1 fat32k4; do
    rm -rf "${out:?}/$name.files"
    mv "$t/$name.files" "$t/$name.list" "$t/$name-fat2.img" "$t/$name-cut.img" "$out/"
done
rm -rf "${out:?}/deleted"
mv "$t/deleted" "$out/"
# The main images last: their presence marks a finished build.
mv "$t"/fat12k2.img "$t"/fat16k?.img "$t"/fat32k?.img "$out/"
mv "$t/fat16.img" "$t/fat32.img" "$out/"
mv "$t/fat12.img" "$out/"
