#!/bin/bash
# cli_test.sh KORVIX FIXTURE_DIR: the command line's contract, end to end.
set -uo pipefail
korvix=${1:?}
fixtures=${2:?}
demo="$fixtures/demo.img"
. "$(dirname "$0")/../support/check.sh"

out=$("$korvix" info "$demo" --json); status=$?
check "info exit status" 0 "$status"
check "info json" "{\"device\":\"$demo\",\"sectors\":229376,\"bytes\":117440512,\"kind\":\"image\",\"logical_sector_size\":512,\"physical_sector_size\":512,\"sector_size_source\":\"default\",\"bus\":\"File\",\"vendor\":\"\",\"product\":\"demo.img\",\"revision\":\"\",\"serial\":\"\"}" "$out"

out=$("$korvix" info "$demo"); status=$?
check "info table exit status" 0 "$status"
check "info table size line" "Size:     112.0 MiB (229376 sectors)" "$(grep '^Size:' <<<"$out")"

err=$("$korvix" info /nonexistent/disk.img 2>&1 >/dev/null); status=$?
check "missing device status" 1 "$status"
check "missing device message" "korvix: cannot open /nonexistent/disk.img: No such file or directory" "$err"

"$korvix" info 2>/dev/null; check "missing argument status" 2 "$?"
"$korvix" frobnicate 2>/dev/null; check "unknown subcommand status" 2 "$?"
"$korvix" info disk:x 2>/dev/null; check "bad disk index status" 1 "$?"
out=$("$korvix" --version); check "version" "korvix 0.1.0" "$(head -1 <<<"$out")"
check "version lists the image formats" 1 "$(grep -c '^image formats: raw, split raw' <<<"$out")"
check "version names the git revision" 1 "$(grep -cE '^revision: ([0-9a-f]{12}(-dirty)?|unknown)$' <<<"$out")"
"$korvix" --help >/dev/null; check "help status" 0 "$?"

out=$("$korvix" partitions "$fixtures/parts-mbr.img" --json); status=$?
check "partitions status" 0 "$status"
check "partitions json" "{\"device\":\"$fixtures/parts-mbr.img\",\"sectors\":327680,\"sector_size\":512,\"dynamic\":false,\"partitions\":[\
{\"index\":1,\"start\":2048,\"sectors\":32768,\"fs\":\"FAT16\",\"label\":\"PRIMFAT16\",\"table_type\":\"0x06\",\"type_name\":\"FAT16\"},\
{\"index\":2,\"start\":34816,\"sectors\":16383,\"fs\":\"NTFS\",\"label\":\"PRIMNTFS\",\"table_type\":\"0x07\",\"type_name\":\"HPFS/NTFS/exFAT\"},\
{\"index\":3,\"start\":53248,\"sectors\":8192,\"fs\":\"FAT12\",\"label\":\"LOGFAT12\",\"table_type\":\"0x01\",\"type_name\":\"FAT12\"},\
{\"index\":4,\"start\":63488,\"sectors\":83968,\"fs\":\"FAT32\",\"label\":\"LOGFAT32\",\"table_type\":\"0x0C\",\"type_name\":\"W95 FAT32 (LBA)\"},\
{\"index\":5,\"start\":149504,\"sectors\":16384,\"fs\":\"exFAT\",\"label\":\"LOGEXFAT\",\"table_type\":\"0x07\",\"type_name\":\"HPFS/NTFS/exFAT\"},\
{\"index\":6,\"start\":280576,\"sectors\":20480,\"fs\":\"UNKNOWN\",\"label\":\"\",\"table_type\":\"0x85\",\"type_name\":\"Linux extended\"}],\"dynamic_volumes\":[]}" "$out"

out=$("$korvix" partitions "$fixtures/dyn-raid5-0.img" "$fixtures/dyn-raid5-2.img" --json | grep -o '"dynamic_volumes":.*')
check "dynamic volume with a member missing" \
    '"dynamic_volumes":[{"index":1,"kind":"RAID5","sectors":8192,"fs":"FAT16","label":"DYNFAT"}]}' "$out"

out=$("$korvix" files "$demo" --volume 1 --json | grep -c '"path":"README.TXT"')
check "files --volume" 1 "$out"
"$korvix" files "$demo" --volume 9 2>/dev/null; check "files --volume out of range" 1 "$?"

"$korvix" disks --json >/dev/null 2>&1; check "disks status" 0 "$?"
if loop=$(losetup -f --show "$fixtures/parts-whole.img" 2>/dev/null); then
    out=$("$korvix" disks --json 2>/dev/null | grep -o '"label":"WHOLEDISK"')
    losetup -d "$loop"
    check "disks lists an attached image" '"label":"WHOLEDISK"' "$out"
fi

check_summary
