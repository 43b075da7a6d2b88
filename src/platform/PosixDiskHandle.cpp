// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/PosixDiskHandle.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/hdreg.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>

#include "platform/SysBlock.h"

namespace korvix {
namespace {

// An image file has no geometry of its own; it gets the one that disks of
// any size report through the BIOS translation.
constexpr uint32_t kImageHeads = 255;
constexpr uint32_t kImageSectorsPerTrack = 63;
constexpr unsigned kFloppyMajor = 2;

// Text after the last '/', or the whole string when there is none: "/dev/sdb" gives "sdb".
std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The sysfs link for MAJOR:MINOR points into the device tree, and its last component is the kernel
// name, such as "sda1". Empty when the link cannot be read.
std::string KernelName(dev_t rdev) {
    char link[64];
    std::snprintf(link, sizeof link, "/sys/dev/block/%u:%u", major(rdev), minor(rdev));
    char target[4096];
    // readlink does not terminate the text, so one byte is kept free for the terminator written
    // below.
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return {};
    target[n] = 0;
    return BaseName(target);
}

}  // namespace

// Opening is all-or-nothing: m_fd is set only after every check passes. On any early return IsOpen
// stays false and OpenError holds the reason.
PosixDiskHandle::PosixDiskHandle(std::string path) : m_path(std::move(path)) {
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        m_openError = errno;
        return;
    }
    // Owned from here, so each early return below closes the descriptor.
    UniqueFd owned(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        m_openError = errno;
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        m_openError = EISDIR;
        return;
    }
    if (!S_ISBLK(st.st_mode) && !S_ISREG(st.st_mode)) {
        m_openError = ENODEV;
        return;
    }
    m_isBlockDevice = S_ISBLK(st.st_mode);
    m_fd = std::move(owned);
}

// Loops over short reads and EINTR until `size` bytes are in or pread reports the end. Asking for
// 4096 bytes at 1000 bytes before the end returns 1000.
int64_t PosixDiskHandle::ReadAt(void* buffer, uint64_t offset, size_t size) {
    if (!m_fd.Valid()) return -1;
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(m_fd.Get(), out + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;  // end of the media
        done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
}

bool PosixDiskHandle::QueryLength(uint64_t& bytes) {
    if (!m_fd.Valid()) return false;
    // A block device node reports no useful st_size, so its length comes from BLKGETSIZE64; an
    // image file's length comes from fstat.
    if (m_isBlockDevice) return ::ioctl(m_fd.Get(), BLKGETSIZE64, &bytes) == 0;
    struct stat st {};
    if (::fstat(m_fd.Get(), &st) != 0) return false;
    bytes = static_cast<uint64_t>(st.st_size);
    return true;
}

bool PosixDiskHandle::QuerySectorSizes(uint32_t& logical, uint32_t& physical) {
    // m_isBlockDevice is set only together with a valid descriptor, so no separate open check is
    // needed.
    if (!m_isBlockDevice) return false;
    int logicalSize = 0;
    unsigned int physicalSize = 0;
    if (::ioctl(m_fd.Get(), BLKSSZGET, &logicalSize) != 0 || logicalSize <= 0) return false;
    // A device that gives no physical size is reported with the physical size equal to the logical
    // one.
    if (::ioctl(m_fd.Get(), BLKPBSZGET, &physicalSize) != 0 || physicalSize == 0) physicalSize = static_cast<unsigned int>(logicalSize);
    logical = static_cast<uint32_t>(logicalSize);
    physical = physicalSize;
    return true;
}

bool PosixDiskHandle::QueryGeometry(DiskGeometry& out) {
    if (!m_fd.Valid()) return false;
    uint32_t heads = kImageHeads;
    uint32_t sectors = kImageSectorsPerTrack;
    uint32_t media = kMediaFixed;
    if (m_isBlockDevice) {
        // Devices without a geometry of their own (loop, some virtual disks)
        // keep the image geometry.
        struct hd_geometry geo {};
        if (::ioctl(m_fd.Get(), HDIO_GETGEO, &geo) == 0 && geo.heads != 0 && geo.sectors != 0) {
            heads = geo.heads;
            sectors = geo.sectors;
        }
        int removable = 0;
        struct stat st {};
        if (::fstat(m_fd.Get(), &st) == 0) {
            char path[96];
            std::snprintf(path, sizeof path, "/sys/dev/block/%u:%u/removable", major(st.st_rdev), minor(st.st_rdev));
            if (FILE* f = std::fopen(path, "re")) {
                if (std::fscanf(f, "%d", &removable) != 1) removable = 0;
                std::fclose(f);
            }
        }
        if (removable) media = kMediaRemovable;
        // This runs after the removable flag, so a floppy major wins over removable. If fstat
        // failed, st stays zeroed and major 0 never matches.
        if (major(st.st_rdev) == kFloppyMajor) media = kMediaFloppy;
    }
    uint64_t length = 0;
    if (!QueryLength(length)) return false;
    // HDIO_GETGEO's cylinder field is 16 bits wide: derive cylinders from the size.
    out.Cylinders = length / 512 / (static_cast<uint64_t>(heads) * sectors);
    out.MediaType = media;
    out.TracksPerCylinder = heads;
    out.SectorsPerTrack = sectors;
    out.BytesPerSector = 512;
    return true;
}

bool PosixDiskHandle::ReadCapacity10(int targetId, uint8_t data[8]) {
    // Linux addresses the device node itself, so both target ids ask the same
    // device; an image file or a non-SCSI device gives no answer.
    (void)targetId;
    if (!m_fd.Valid() || !m_isBlockDevice) return false;
    // The CDB holds the READ CAPACITY(10) opcode, with every other byte zero.
    uint8_t cdb[10] = {0x25};
    uint8_t sense[32] = {};
    uint8_t answer[8] = {};
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.cmd_len = sizeof cdb;
    io.cmdp = cdb;
    io.dxfer_direction = SG_DXFER_FROM_DEV;
    io.dxferp = answer;
    io.dxfer_len = sizeof answer;
    io.sbp = sense;
    io.mx_sb_len = sizeof sense;
    io.timeout = 4000;  // milliseconds
    if (::ioctl(m_fd.Get(), SG_IO, &io) != 0) return false;
    // Rejects any SCSI, host or driver status that is not OK, and any answer short of 8 bytes
    // (resid counts the bytes not transferred).
    if ((io.info & SG_INFO_OK_MASK) != SG_INFO_OK || io.resid != 0) return false;
    std::memcpy(data, answer, sizeof answer);
    return true;
}

bool PosixDiskHandle::QueryIdentity(RawDiskIdentity& out) {
    out = {};
    if (!m_fd.Valid()) return false;
    // An image file has no sysfs identity, so it is reported as file-backed with its file name as
    // the product.
    if (!m_isBlockDevice) {
        out.BusType = 15;  // file-backed
        out.Product = BaseName(m_path);
        return true;
    }
    struct stat st {};
    if (::fstat(m_fd.Get(), &st) != 0) return false;
    const std::string name = KernelName(st.st_rdev);
    // Fails at once when the sysfs link gives no name.
    return !name.empty() && ReadSysfsIdentity(name, out);
}

}  // namespace korvix
