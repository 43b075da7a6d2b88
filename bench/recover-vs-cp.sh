#!/bin/bash
# recover-vs-cp.sh [KORVIX [ROUNDS]]: korvix recover of 1 GiB of files against
# cp -r of the same files, both from a page-cached image into tmpfs.
#
# The image (NTFS, 40 files of 25.6 MiB in 4 folders) is made once in
# /tmp/korvix-bench and kept. Each round times, in turn: korvix recover of
# the volume; cp -r from the same image mounted read-only with ntfs-3g; cat of
# the same files from a plain copy in the page cache (the cost of the bytes
# alone). Prints the best time of each and the throughput ratios. Needs root
# (ntfs-3g, tmpfs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
korvix=${1:-$root/build/src/cli/korvix}
rounds=${2:-5}
dir=/tmp/korvix-bench
image=$dir/recover.img
files=40
file_bytes=$((1024 * 1024 * 1024 / files))

mkdir -p "$dir"
mnt=$dir/mnt out=$dir/out
cleanup() {
    for m in "$mnt" "$out"; do mountpoint -q "$m" && umount "$m"; done
    return 0
}
trap cleanup EXIT

if [ ! -f "$image" ] || [ ! -d "$dir/plain" ]; then
    echo "making the 1 GiB image (once) ..." >&2
    rm -rf "$image" "$dir/plain"
    truncate -s 1300M "$image"
    mkntfs -F -Q -q -c 4096 -L BENCH "$image" >/dev/null 2>&1
    mkdir -p "$mnt" "$dir/plain"
    ntfs-3g -o noatime "$image" "$mnt"
    for i in $(seq -w 1 $files); do
        folder=folder$(( 10#$i % 4 ))
        mkdir -p "$mnt/$folder" "$dir/plain/$folder"
        head -c "$file_bytes" /dev/urandom > "$dir/plain/$folder/file$i.bin"
        cp "$dir/plain/$folder/file$i.bin" "$mnt/$folder/"
    done
    sync
    umount "$mnt"
fi

mkdir -p "$mnt" "$out"
ntfs-3g -o ro "$image" "$mnt"
mount -t tmpfs -o size=3g korvix-bench "$out"
# Everything read comes from the page cache.
cat "$image" > /dev/null
find "$dir/plain" -type f -exec cat {} + > /dev/null
bytes=$(du -sb "$dir/plain" | cut -f1)

seconds() {  # seconds COMMAND...: wall time of the command
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}
run_korvix() { "$korvix" recover "$image" --quiet --to "$out/korvix"; }
run_cp() { cp -r "$mnt/." "$out/cp"; }
run_cat() {
    mkdir -p "$out/cat"
    local f
    for f in "$dir"/plain/*/*.bin; do cat "$f" > "$out/cat/$(basename "$f")"; done
}

best_k="" best_c="" best_t=""
min() { if [ -z "$1" ] || [ "$(echo "$2 < $1" | bc)" = 1 ]; then echo "$2"; else echo "$1"; fi; }
for round in $(seq 1 "$rounds"); do
    mkdir -p "$out/korvix"
    k=$(seconds run_korvix); rm -rf "${out:?}/korvix"
    c=$(seconds run_cp); rm -rf "${out:?}/cp"
    t=$(seconds run_cat); rm -rf "${out:?}/cat"
    printf 'round %d: korvix %.3f s, cp -r %.3f s, cat %.3f s\n' "$round" "$k" "$c" "$t"
    best_k=$(min "$best_k" "$k") best_c=$(min "$best_c" "$c") best_t=$(min "$best_t" "$t")
done

mib=$(echo "$bytes / 1048576" | bc -l)
printf 'best of %d, %d files, %.0f MiB:\n' "$rounds" "$files" "$mib"
printf '  korvix recover %.3f s  %7.1f MiB/s\n' "$best_k" "$(echo "$mib / $best_k" | bc -l)"
printf '  cp -r (ntfs-3g) %.3f s  %7.1f MiB/s\n' "$best_c" "$(echo "$mib / $best_c" | bc -l)"
printf '  cat (plain)    %.3f s  %7.1f MiB/s\n' "$best_t" "$(echo "$mib / $best_t" | bc -l)"
printf 'ratio korvix/cp: %.2f   korvix/cat: %.2f\n' "$(echo "$best_c / $best_k" | bc -l)" \
    "$(echo "$best_t / $best_k" | bc -l)"
