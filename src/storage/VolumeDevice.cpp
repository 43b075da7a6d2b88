// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/VolumeDevice.h"

#include <cctype>

#include "platform/PosixDiskHandle.h"

namespace korvix {

// A letter that fails to open still constructs an object; it then reports IsOpen false, its reads
// fail and its counts and media type come back as 0.
CVolumeDevice::CVolumeDevice(char driveLetter) : m_driveLetter(driveLetter) { Open(); }

CVolumeDevice::~CVolumeDevice() {
    if (m_handle) Close();
}

const char* CVolumeDevice::DevicePathOf(char driveLetter) {
    switch (std::toupper(static_cast<unsigned char>(driveLetter))) {
        case 'A': return "/dev/fd0";
        case 'B': return "/dev/fd1";
        default: return "";
    }
}

bool CVolumeDevice::Open() {
    const int upper = std::toupper(static_cast<unsigned char>(m_driveLetter));
    if (upper < 'A' || upper > 'Z') return false;
    // Any earlier handle is dropped before the new attempt, so a failed reopen leaves the device
    // closed rather than still on its old node.
    Close();
    const char* path = DevicePathOf(m_driveLetter);
    if (!*path) return false;
    auto handle = std::make_unique<PosixDiskHandle>(path);
    // The handle is kept only when its node opened; otherwise m_handle stays empty from the Close
    // above, and IsOpen answers false.
    if (handle->IsOpen()) m_handle = std::move(handle);
    return IsOpen();
}

bool CVolumeDevice::Close() {
    m_handle.reset();
    return true;
}

bool CVolumeDevice::IsOpen() const { return m_handle && m_handle->IsOpen(); }

bool CVolumeDevice::ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) {
    if (!IsOpen()) return false;
    const size_t bytes = SectorBytes(sectorCount);
    // A zero byte size for a nonzero count is treated as a count too large to read, and fails
    // before any read is made.
    if (bytes == 0 && sectorCount != 0) return false;
    const int64_t got = m_handle->ReadAt(buffer, firstSector * kSectorSize, bytes);
    // Whole sectors only: asked for 4 sectors and given three and a half sectors' worth of bytes,
    // 3 ≠ 4 and the read fails.
    return got >= 0 && static_cast<uint64_t>(got) / kSectorSize == sectorCount;
}

uint64_t CVolumeDevice::GetSectorCount() {
    DiskGeometry geometry;
    if (!IsOpen() || !m_handle->QueryGeometry(geometry)) return 0;
    return geometry.Cylinders * geometry.TracksPerCylinder * geometry.SectorsPerTrack;
}

int CVolumeDevice::GetMediaType() {
    DiskGeometry geometry;
    if (!IsOpen() || !m_handle->QueryGeometry(geometry)) return 0;
    return static_cast<int>(geometry.MediaType);
}

}  // namespace korvix
