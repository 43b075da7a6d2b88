#!/bin/bash
# search_test.sh KORVIX FIXTURE_DIR: the file search's filters on the command
# line (--name, --type, --min-size, --max-size, --modified-after,
# --modified-before) over the FAT fixture (tools/make-fat-fixtures.sh):
# `files` lists the files that pass them, `recover` writes exactly those,
# and malformed values are usage errors.
set -uo pipefail
korvix=${1:?}
fixtures=${2:?}
. "$(dirname "$0")/../support/check.sh"

image=$fixtures/fat16.img
work=$(mktemp -d /tmp/korvix-search-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The paths `files --json` lists with the given filters, sorted, one a line.
listed() {
    "$korvix" files "$image" --at 0 --json "$@" | sed -n 's/^{"path":"\([^"]*\)".*/\1/p' | sort
}
# The files `recover` writes with the given filters, as paths, sorted.
recovered() {
    local dest
    dest=$(mktemp -d "$work/out.XXXXXX")
    "$korvix" recover "$image" --at 0 --to "$dest" --quiet "$@" >/dev/null || { echo "recover failed"; return; }
    (cd "$dest"/*/ && find . -type f | sed 's|^\./||' | sort)
}
lines() { printf '%s\n' "$@" | sort; }

# A plain word matches anywhere in the name, in any case.
check "--name report" "Documents/Reports/Annual report 2026.txt" "$(listed --name report)"
# The mask has a dot: the final ? is one character (three-letter extensions only).
check "--name '*.tx?'" \
    "$(lines "#LDNOTE.TXT" "Documents/Reports/Annual report 2026.txt" "Documents/old draft.txt" README.TXT \
        notes.txt "Trash/To do list.txt")" \
    "$(listed --name '*.tx?')"
# Type, size and date together: every given filter must hold.
together=(--type txt,doc --min-size 1K --modified-after 2023-04-01)
expected=$(lines "Documents/Reports/Annual report 2026.txt" Documents/letter.doc notes.txt)
check "--type --min-size --modified-after" "$expected" "$(listed "${together[@]}")"
check "recover with the same filters" "$expected" "$(recovered "${together[@]}")"
# --max-size is "at most": the 750-byte file is taken, deleted ones too.
check "--type TXT --max-size 750" "$(lines README.TXT "Trash/To do list.txt")" "$(listed --type .TXT --max-size 750)"
check "recover --deleted-only with the size filters" "Trash/To do list.txt" \
    "$(recovered --deleted-only --type TXT --max-size 750)"
check "--min-size 0 takes the empty file" "EMPTY.DAT" "$(listed --min-size 0 --max-size 0)"
# A range given backwards is the same range; --modified-before is strict.
check "dates backwards" "$(listed --modified-after 2023-04-01 --modified-before 2023-09-01)" \
    "$(listed --modified-after 2023-09-01 --modified-before 2023-04-01)"
check "--modified-before a file's own second leaves it out" "" \
    "$(listed --name README --modified-after 2023-04-12 --modified-before 2023-04-12T12:46:36)"
check "--modified-after a file's own second takes it" "README.TXT" \
    "$(listed --name README --modified-after 2023-04-12T12:46:36)"
# Nothing passes: recover refuses with nothing written.
"$korvix" recover "$image" --at 0 --to "$work" --quiet --name nosuchfile >/dev/null 2>&1
check "recover with no match fails" 1 $?

for bad in "--min-size 10X" "--max-size -1" "--modified-after 2023-02-30" "--modified-before 2023-4-1" \
    "--modified-after 2023-04-01T25:00" "--name a/b" "--name a:b" "--type a*" "--type ,"; do
    # shellcheck disable=SC2086
    "$korvix" files "$image" --at 0 $bad >/dev/null 2>&1
    check "files $bad is a usage error" 2 $?
done

check_summary
