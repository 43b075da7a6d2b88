#!/bin/bash
# deb_install_test.sh DEB: installs the package into a clean Debian 12 root
# with apt-get, as a user on a fresh machine would, and checks what it put
# there: both programs run, the manual page is found, the desktop entry and
# the AppStream description validate, nothing the programs link is missing.
# The root is made with debootstrap (minbase) once and kept as a pristine
# archive; every run unpacks a fresh copy. Needs root and the package mirror.
set -uo pipefail
deb=$(realpath "${1:?usage: deb_install_test.sh DEB}")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/check.sh"

if [ "$(id -u)" -ne 0 ]; then
    echo "deb_install_test: needs root (chroot, debootstrap); not run" >&2
    exit 1
fi
cache=${XDG_CACHE_HOME:-$HOME/.cache}/korvix
pristine=$cache/debian12-minbase.tar
mirror=$(awk '/^URIs:/{print $2; exit}' /etc/apt/sources.list.d/debian.sources 2>/dev/null || true)
[ -n "$mirror" ] || mirror=$(awk '/^deb /{print $2; exit}' /etc/apt/sources.list 2>/dev/null)
[ -n "$mirror" ] || mirror=http://deb.debian.org/debian

root=$(mktemp -d)
cleanup() {
    for m in dev/pts dev proc; do umount "$root/$m" 2>/dev/null; done
    rm -rf "$root"
}
trap cleanup EXIT

if [ ! -s "$pristine" ]; then
    mkdir -p "$cache"
    echo "deb_install_test: making a clean Debian 12 root (once)" >&2
    debootstrap --variant=minbase bookworm "$root/new" "$mirror" >"$cache/debootstrap.log" 2>&1 || {
        echo "deb_install_test: debootstrap failed, see $cache/debootstrap.log" >&2
        exit 1
    }
    tar -C "$root/new" -cf "$pristine.part" . && mv "$pristine.part" "$pristine"
    rm -rf "$root/new"
fi
tar -C "$root" -xf "$pristine"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null
for m in proc dev dev/pts; do mount --bind "/$m" "$root/$m"; done
cp "$deb" "$root/tmp/"
# A small image: an MBR disk with one FAT partition, made here with the tools
# the package does not need.
img=$root/tmp/small.img
truncate -s 20M "$img"
printf 'label: dos\nstart=2048, type=06\n' | sfdisk -q "$img"
mkfs.fat -F 16 --offset 2048 -n SMALL "$img" >/dev/null

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

in_root apt-get update -qq >/dev/null 2>&1
# man-db answers `man -w`; the package itself does not need it.
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "/tmp/${deb##*/}" man-db >"$root/tmp/apt.log" 2>&1
status=$?
check "apt-get install ./korvix_*.deb" 0 "$status"
[ "$status" -eq 0 ] || tail -20 "$root/tmp/apt.log"

out=$(in_root korvix --version)
check "korvix --version names the version" 1 "$(grep -c '^korvix [0-9]' <<<"$out")"
check "korvix --version names the image formats" 1 "$(grep -c '^image formats: raw' <<<"$out")"
out=$(in_root korvix partitions /tmp/small.img --json)
check "korvix partitions on a small image" 1 "$(grep -c '"fs":"FAT16","label":"SMALL"' <<<"$out")"
in_root korvix info /tmp/small.img >/dev/null
check "korvix info on a small image" 0 "$?"
check "man -w korvix" "/usr/share/man/man1/korvix.1" "$(in_root man -w korvix 2>&1)"
check "man -w korvix-gui" 0 "$(in_root man -w korvix-gui >/dev/null 2>&1; echo $?)"
check "nothing the programs link is missing" "" "$(in_root ldd /usr/bin/korvix /usr/bin/korvix-gui | grep 'not found')"
# An unknown argument ends the program after loading it, before any window.
check "the desktop program loads" 2 "$(in_root korvix-gui -bogus >/dev/null 2>&1; echo $?)"
check "the desktop's window-system plugin is there" 1 \
    "$(ls "$root"/usr/lib/*/qt6/plugins/platforms/libqxcb.so 2>/dev/null | wc -l)"
check "bash completion installed" 0 "$([ -f "$root/usr/share/bash-completion/completions/korvix" ]; echo $?)"
check "desktop entry validates" "" "$(desktop-file-validate "$root/usr/share/applications/korvix.desktop" 2>&1)"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml >"$root/tmp/appstream.log" 2>&1
status=$?
check "AppStream description validates" 0 "$status"
[ "$status" -eq 0 ] || cat "$root/tmp/appstream.log"
check "manual installed where Help looks" 0 "$([ -f "$root/usr/share/doc/korvix/manual.html" ]; echo $?)"
check_summary
