#!/bin/bash
# docs_test.sh SOURCE_DIR BUILD_DIR: what the package installs beside the
# programs: manual pages without warnings, the desktop entry and the AppStream
# description valid, and the shell completion answering the usual cases.
set -uo pipefail
src=${1:?}
build=${2:?}
. "$(dirname "$0")/../support/check.sh"

for page in korvix korvix-gui; do
    check "man page $page has no warnings" "" "$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$src/docs/man/$page.1" 2>&1 >/dev/null)"
done
# Every subcommand and option of the tool's help is in its manual page.
korvix=$build/src/cli/korvix
if [ -x "$korvix" ]; then
    page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$src/docs/man/korvix.1" 2>/dev/null)
    missing=
    for sub in info disks partitions quick-scan full-scan files recover; do
        for opt in $("$korvix" "$sub" --help | grep -oE '^\s+--[a-z-]+' | tr -d ' '); do
            grep -q -- "$opt" <<<"$page" || missing="$missing $sub:$opt"
        done
    done
    check "every option of --help is in the manual page" "" "$missing"
fi
check "desktop entry validates" "" "$(desktop-file-validate "$src/packaging/korvix.desktop" 2>&1)"
metainfo=$build/org.korvix.PartitionRecovery.metainfo.xml
if [ -f "$metainfo" ]; then
    out=$(appstreamcli validate --no-net "$metainfo" 2>&1); status=$?
    check "AppStream description validates" 0 "$status"
    [ "$status" -eq 0 ] || echo "$out"
fi

# Completion: the words offered after what was typed.
complete_line() {
    bash -c '. /usr/share/bash-completion/bash_completion; . "$0"
        COMP_WORDS=("${@}"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
        _korvix; printf "%s\n" "${COMPREPLY[@]}"' "$src/packaging/korvix.bash-completion" "$@" | sort | tr '\n' ' '
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/rescue" && touch "$work/disk.img"
cd "$work" || exit 1
check "subcommands" "quick-scan " "$(complete_line korvix qu)"
check "options of recover" "--deleted-only " "$(complete_line korvix recover disk.img --del)"
check "folders for --to" "rescue " "$(complete_line korvix recover disk.img --to re)"
check "image files for DEVICE" "disk.img " "$(complete_line korvix info di)"
check "RAW types" "mp3 mp4 mpp " "$(complete_line korvix full-scan disk.img --types mp)"
check "sector sizes" "1024 " "$(complete_line korvix files disk.img --sector-size 10)"
check "files for --map" "disk.img " "$(complete_line korvix info disk.img --map di)"
check "files for --map-out" "disk.img " "$(complete_line korvix full-scan disk.img --map-out di)"
check "options of full-scan" "--map --map-out " "$(complete_line korvix full-scan disk.img --map)"
check "size and retry options of recover" "--max-raw-size --max-retries --max-size " "$(complete_line korvix recover disk.img --max-)"
check "no files for a number" " " "$(complete_line korvix recover disk.img --retry-time '')"
check_summary
