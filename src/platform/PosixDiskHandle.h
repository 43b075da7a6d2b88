// SPDX-License-Identifier: GPL-3.0-or-later
// IDiskHandle over a Linux block device or a disk image file. The source is
// always opened read-only: a recovery tool never writes to the disk it reads.
#pragma once

#include <string>

#include "platform/DiskHandle.h"
#include "platform/UniqueFd.h"

namespace korvix {

class PosixDiskHandle final : public IDiskHandle {
public:
    /// Opens `path`; a directory, a socket or a character device is refused.
    explicit PosixDiskHandle(std::string path);

    [[nodiscard]] bool IsOpen() const override { return m_fd.Valid(); }
    [[nodiscard]] int64_t ReadAt(void* buffer, uint64_t offset, size_t size) override;
    [[nodiscard]] bool QueryGeometry(DiskGeometry& out) override;
    [[nodiscard]] bool QueryLength(uint64_t& bytes) override;
    [[nodiscard]] bool ReadCapacity10(int targetId, uint8_t data[8]) override;
    [[nodiscard]] bool QueryIdentity(RawDiskIdentity& out) override;
    /// BLKSSZGET and BLKPBSZGET of a block device.
    [[nodiscard]] bool QuerySectorSizes(uint32_t& logical, uint32_t& physical) override;

    /// errno of a failed open, 0 after a good one.
    [[nodiscard]] int OpenError() const { return m_openError; }
    [[nodiscard]] bool IsBlockDevice() const { return m_isBlockDevice; }
    [[nodiscard]] const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    UniqueFd m_fd;
    int m_openError = 0;
    bool m_isBlockDevice = false;
};

}  // namespace korvix
