#!/bin/bash
# image_formats_test.sh KORVIX FIXTURE_DIR: korvix on the FAT16, NTFS and
# partitioned fixtures converted to every image format (imgfmt/, made by
# tools/make-image-format-fixtures.sh): the same size, tables, listings and
# recovered bytes as from the raw image; info naming the format and the E01
# case metadata; damaged sets refused with their reason; a damaged E01 chunk
# giving an incomplete file, never stale or wrong bytes.
set -uo pipefail
korvix=${1:?}
fixtures=${2:?}
. "$(dirname "$0")/../support/check.sh"
img=$fixtures/imgfmt

work=$(mktemp -d /tmp/korvix-image-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
json_field() { sed -n "s/.*\"$1\":\"\{0,1\}\([^\",}]*\).*/\1/p" <<<"$2" | head -1; }
version=$("$korvix" --version)
has() { grep -q "^image formats:.*\b$1\b" <<<"$version"; }

# The formats this build reads: FILE-SUFFIX FORMAT-NAME.
formats=()
has E01 && formats+=(".E01 E01")
has VMDK && formats+=(".vmdk VMDK")
has VHDX && formats+=(".vhdx VHDX")
has VHD && formats+=(".vhd VHD")
has QCOW && formats+=(".qcow2 QCOW")
formats+=(".raw.001 split raw")

# listing IMAGE ARGS: what korvix files prints, or its failure.
listing() { "$korvix" files "$@" --json 2>&1; echo "status $?"; }
# recovered IMAGE DEST ARGS: recovers everything; prints the folder written.
recovered() {
    local image=$1 dest=$2
    shift 2
    mkdir -p "$dest"
    json_field folder "$("$korvix" recover "$image" --to "$dest" --json --quiet "$@")"
}

for src in fat16 ntfs demo; do
    # A fixed VHD (its footer alone tells the format) of the FAT16 volume only.
    [ "$src" = fat16 ] && has VHD && fixed=("-fixed.vhd VHD") || fixed=()
    raw=$fixtures/$src.img
    raw_info=$("$korvix" info "$raw" --json)
    raw_parts=$("$korvix" partitions "$raw" --json 2>&1 | sed "s|$raw|IMAGE|g")
    # The volumes to compare: the bare volume, or each partition.
    if [ "$src" = demo ]; then volumes=("--volume 1" "--volume 2"); else volumes=(""); fi
    declare -A raw_list=() raw_dir=()
    for v in "${volumes[@]}"; do
        # shellcheck disable=SC2086
        raw_list[k${v// /}]=$(listing "$raw" $v)
        check "$src $v raw lists files" 1 "$(grep -c '"path"' <<<"${raw_list[k${v// /}]}" | awk '{print ($1 > 3)}')"
        # shellcheck disable=SC2086
        raw_dir[k${v// /}]=$(recovered "$raw" "$work/$src-raw${v// /}" $v)
    done
    [ "$src" = fat16 ] && fat16_raw_folder=${raw_dir[k]}
    for f in "${formats[@]}" "${fixed[@]}"; do
        suffix=${f%% *}
        name=${f#* }
        image=$img/$src$suffix
        out=$("$korvix" info "$image" --json); status=$?
        check "$src$suffix info status" 0 "$status"
        check "$src$suffix format" "$name" "$(json_field image_format "$out")"
        check "$src$suffix sectors" "$(json_field sectors "$raw_info")" "$(json_field sectors "$out")"
        check "$src$suffix partitions" "$raw_parts" "$("$korvix" partitions "$image" --json 2>&1 | sed "s|$image|IMAGE|g")"
        for v in "${volumes[@]}"; do
            # shellcheck disable=SC2086
            check "$src$suffix $v listing" "${raw_list[k${v// /}]}" "$(listing "$image" $v)"
            # shellcheck disable=SC2086
            folder=$(recovered "$image" "$work/$src$suffix${v// /}" $v)
            check "$src$suffix $v recovered byte-exact" "" "$(diff -r "${raw_dir[k${v// /}]}" "$folder" 2>&1 | head -5)"
        done
    done
done

if has E01; then
    # info names the format, the segments, the case metadata and the hash
    # ewfacquire stored, which is the raw image's.
    out=$("$korvix" info "$img/ntfs.E01")
    check "E01 info format line" 1 "$(grep -c '^Format:   E01 (EnCase 6), [0-9]* files$' <<<"$out")"
    check "E01 info case number" 1 "$(grep -c 'case_number: KX-31$' <<<"$out")"
    check "E01 info stored md5" 1 "$(grep -c "md5 $(md5sum < "$fixtures/ntfs.img" | cut -c1-32) (stored in the image)" <<<"$out")"
    out=$("$korvix" info "$img/ntfs.E01" --json)
    check "E01 json case" 1 "$(grep -c '"case":{[^}]*"case_number":"KX-31"' <<<"$out")"
    check "E01 json md5" "$(md5sum < "$fixtures/ntfs.img" | cut -c1-32)" \
        "$(sed -n 's/.*"hashes":{"md5":"\([0-9a-f]*\)".*/\1/p' <<<"$out")"
    check "E01 json files" 1 "$(grep -c "\"files\":\[\"$img/ntfs.E01\",\"$img/ntfs.E02\"," <<<"$out")"

    # A set with a segment missing is refused at open, naming it.
    err=$("$korvix" files "$img/missing/ntfs.E01" 2>&1 >/dev/null); status=$?
    check "missing segment status" 1 "$status"
    check "missing segment reason" \
        "korvix: cannot open $img/missing/ntfs.E01: E01 image: segment 2 ($img/missing/ntfs.E02) is missing" "$err"

    # A damaged chunk: the files over it are recovered as incomplete, their
    # sectors either the raw image's bytes or zeros, never anything else;
    # every other file byte-exact.
    mkdir "$work/bad"
    out=$("$korvix" recover "$img/badchunk.E01" --to "$work/bad" --json --quiet)
    check "damaged chunk: exit status" 0 $?
    check "damaged chunk: failed" 0 "$(json_field failed "$out")"
    cat > "$work/zeros-or-raw.py" <<'PY'
# zeros-or-raw.py WANT GOT: each file of WANT in GOT, of the same length, each
# 512-byte piece either the same or zeros; names the files with zeros.
import os, sys
want_root, got_root = sys.argv[1:3]
incomplete, problems = [], []
for d, _, files in os.walk(want_root):
    for name in files:
        rel = os.path.relpath(os.path.join(d, name), want_root)
        want = open(os.path.join(want_root, rel), 'rb').read()
        try:
            got = open(os.path.join(got_root, rel), 'rb').read()
        except OSError:
            problems.append(f"{rel} missing"); continue
        if len(got) != len(want):
            problems.append(f"{rel}: {len(got)} bytes, {len(want)} expected"); continue
        zeroed = False
        for i in range(0, len(got), 512):
            if got[i:i + 512] != want[i:i + 512]:
                if got[i:i + 512] != bytes(len(got[i:i + 512])):
                    problems.append(f"{rel}: wrong bytes at {i}"); break
                zeroed = True
        if zeroed:
            incomplete.append(rel)
video = any(r.endswith("Fragmented video.mov") for r in incomplete)
print("; ".join(problems) if problems else f"ok, {len(incomplete)} incomplete{', the video among them' if video else ''}")
PY
    check "damaged chunk: raw bytes or zeros, the files with zeros counted incomplete" \
        "ok, $(json_field incomplete "$out") incomplete, the video among them" \
        "$(python3 "$work/zeros-or-raw.py" "$fat16_raw_folder" "$(json_field folder "$out")")"
fi

if has VMDK; then
    err=$("$korvix" info "$img/truncated.vmdk" 2>&1 >/dev/null); status=$?
    check "truncated VMDK status" 1 "$status"
    check "truncated VMDK reason" 1 \
        "$(grep -c "^korvix: cannot open $img/truncated.vmdk: VMDK image: truncated: [0-9]* bytes, its grains reach byte [0-9]*$" <<<"$err")"
fi

check_summary
