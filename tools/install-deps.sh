#!/bin/sh
# install-deps.sh [demo|gui|all]: installs the Debian 12 packages that Korvix
# needs, grouped below by who needs them. "demo" is what tools/run-demo.sh
# needs (the korvix tool and the demo image), "gui" adds the desktop
# application, "all" (the default) adds the tests, their fixture builders, the
# screenshot tour, the benchmarks and the Debian package. Idempotent: only a dpkg query when all
# are present. tools/check-deps.py checks that every command the project's
# scripts run comes from one of these packages.
set -eu

# Building the korvix tool, with the disk image formats' libraries, zlib (the
# signature search inflates gzip streams to find their end) and Boost's
# regular expressions (the file search's name and type masks).
TOOL="cmake ninja-build ccache g++ libcli11-dev nlohmann-json3-dev \
pkg-config libewf-dev libvmdk-dev libvhdi-dev libqcow-dev zlib1g-dev libboost-regex-dev"
# Making the demo image (tools/make-demo-image.sh and tools/lib/fixture-lib.sh).
DEMO_IMAGE="dosfstools mtools ntfs-3g fuse3 fdisk util-linux mount python3"
# Building the desktop application, and what it uses at run time (the URL
# opener, file-type icons when no desktop session sets a theme, the image
# formats Qt reads through plugins (TIFF, WebP) for the preview, the toolkit's
# own texts in the languages of the language menu).
GUI="pkg-config qt6-base-dev libtinyxml2-dev libminizip-dev zlib1g-dev xdg-utils adwaita-icon-theme qt6-image-formats-plugins qt6-translations-l10n"
# The tests: GoogleTest, the sanitizer and fuzzing build (clang), the desktop
# tests on the offscreen platform, the roles' scripts, and a failing disk
# served through FUSE (its map read back by ddrescuelog).
TESTS="libgtest-dev libgmock-dev clang libclang-rt-14-dev procps tzdata \
fonts-dejavu-core fonts-wqy-microhei python3-fusepy gddrescue"
# The fixture builders: file systems and partition tables made with the real
# tools, and sample files of every RAW type.
FIXTURES="dosfstools mtools ntfs-3g fuse3 exfatprogs exfat-fuse e2fsprogs fdisk gdisk \
python3 perl imagemagick libjpeg-turbo-progs ghostscript sox ffmpeg gcab zip tar gzip ewf-tools qemu-utils gddrescue"
# The screenshot tour: a virtual X display with a window manager.
SCREENSHOTS="xvfb xauth openbox xdotool imagemagick fonts-dejavu-core fonts-wqy-microhei fonts-noto-cjk"
# The benchmarks, and PhotoRec as the RAW search's peer.
BENCH="libbenchmark-dev bc testdisk"
# The Debian package (tools/make-deb.sh: CPack finds the libraries' packages
# with dpkg-shlibdeps and file) and its checks: the manual pages, the desktop
# entry, the AppStream description, the shell completion, and installing the
# package into a clean Debian 12 root made with debootstrap.
DEB_PACKAGE="dpkg-dev file git man-db groff-base desktop-file-utils appstream bash-completion debootstrap"

case "${1:-all}" in
    demo) PACKAGES="$TOOL $DEMO_IMAGE" ;;
    gui) PACKAGES="$TOOL $DEMO_IMAGE $GUI" ;;
    all) PACKAGES="$TOOL $DEMO_IMAGE $GUI $TESTS $FIXTURES $SCREENSHOTS $BENCH $DEB_PACKAGE" ;;
    *) echo "usage: install-deps.sh [demo|gui|all]" >&2; exit 2 ;;
esac

missing=""
for p in $PACKAGES; do
    case " $missing " in *" $p "*) continue ;; esac
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    echo "installing:$missing" >&2
    if [ "$(id -u)" -ne 0 ]; then
        echo "install-deps: run as root to install:$missing" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi
