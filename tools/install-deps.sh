#!/bin/sh
# Installs the Debian 12 packages that building, testing and the fixture
# builders need. Idempotent: does nothing but a dpkg query when all are present.
set -eu

PACKAGES="cmake ninja-build ccache g++ clang libclang-rt-14-dev \
libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev \
zlib1g-dev qt6-base-dev libtinyxml2-dev libminizip-dev xvfb xauth fonts-dejavu-core fonts-wqy-microhei xdg-utils \
dosfstools mtools ntfs-3g fuse3 exfatprogs exfat-fuse tzdata fdisk gdisk util-linux mount python3"

missing=""
for p in $PACKAGES; do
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
