#!/usr/bin/python3
"""failing_disk.py IMAGE MOUNTPOINT FIRST:COUNT [FIRST:COUNT ...]

Serves IMAGE read-only as MOUNTPOINT/disk through FUSE, failing every read
that touches the given 512-byte sectors with EIO, as a dying disk does. A
loop device over that file is a block device with unreadable sectors, which
no kernel module beyond FUSE and loop is needed for. Runs in the foreground;
unmount to stop it."""
import errno
import os
import stat
import sys

import fusepy


class FailingDisk(fusepy.Operations):
    def __init__(self, image, bad):
        self.fd = os.open(image, os.O_RDONLY)
        self.size = os.fstat(self.fd).st_size
        self.bad = bad  # (first byte, end byte) pairs

    def getattr(self, path, fh=None):
        if path == "/":
            return {"st_mode": stat.S_IFDIR | 0o555, "st_nlink": 2}
        if path == "/disk":
            return {"st_mode": stat.S_IFREG | 0o444, "st_nlink": 1, "st_size": self.size}
        raise fusepy.FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        return [".", "..", "disk"]

    def open(self, path, flags):
        if path != "/disk":
            raise fusepy.FuseOSError(errno.ENOENT)
        if flags & (os.O_WRONLY | os.O_RDWR):
            raise fusepy.FuseOSError(errno.EROFS)
        return 0

    def read(self, path, size, offset, fh):
        end = offset + size
        if any(offset < b_end and b_first < end for b_first, b_end in self.bad):
            raise fusepy.FuseOSError(errno.EIO)
        return os.pread(self.fd, size, offset)


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    bad = []
    for spec in sys.argv[3:]:
        first, count = (int(v) for v in spec.split(":"))
        bad.append((first * 512, (first + count) * 512))
    # direct_io: every read reaches read() above, none is served from a cache
    # filled before the failure.
    fusepy.FUSE(FailingDisk(sys.argv[1], bad), sys.argv[2], foreground=True, ro=True, direct_io=True,
                allow_other=True)


if __name__ == "__main__":
    main()
