// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/DiskDev.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/ByteReader.h"
#include "platform/PosixDiskHandle.h"
#include "platform/SysBlock.h"

namespace korvix {
namespace {

constexpr int kMaxDiskIndex = 32;

// Capacity from a READ CAPACITY(10) answer: last block address + 1, or 0 when
// the request did not count.
uint64_t CapacityFrom(IDiskHandle& handle, int targetId) {
    uint8_t data[8] = {};
    if (!handle.ReadCapacity10(targetId, data)) return 0;
    // The answer's first four bytes are read as a big-endian last block address, so 0x000FFFFF
    // gives 1048576 sectors; a refused request gives 0, which GetSectorCount treats as no answer.
    return static_cast<uint64_t>(LoadU32BE(ByteSpan(data, 8), 0)) + 1;
}

}  // namespace

CDiskDev::CDiskDev(int diskIndex) : m_diskIndex(diskIndex) {
    // An index outside 0..31 leaves no handle and m_openError at 0, so IsOpen is false and
    // GetOpenError reports nothing.
    if (diskIndex < 0 || diskIndex >= kMaxDiskIndex) return;
    const auto disks = ListWholeDisks();
    // ENODEV marks an index past the last whole disk listed, apart from an open that the system
    // refused.
    if (static_cast<size_t>(diskIndex) >= disks.size()) {
        m_openError = ENODEV;
        return;
    }
    OpenPath(disks[static_cast<size_t>(diskIndex)]);
}

CDiskDev::CDiskDev(const std::string& path) { OpenPath(path); }

// The count is worked out at once because ReadSectorsCounted bounds every read by m_sectorCount,
// which starts at 0 and would refuse every sector.
CDiskDev::CDiskDev(std::unique_ptr<IDiskHandle> handle, int diskIndex)
    : m_handle(std::move(handle)), m_diskIndex(diskIndex) {
    (void)GetSectorCount();
}

// Always reported as an image file, whatever the handle reads; no open error is recorded because
// the caller supplies the handle already made.
CDiskDev::CDiskDev(std::unique_ptr<IDiskHandle> handle, const std::string& path)
    : m_handle(std::move(handle)), m_path(path), m_isImageFile(true) {
    (void)GetSectorCount();
}

CDiskDev::~CDiskDev() = default;

void CDiskDev::OpenPath(const std::string& path) {
    m_path = path;
    auto handle = std::make_unique<PosixDiskHandle>(path);
    m_openError = handle->OpenError();
    // A path that failed to open is never reported as an image file.
    m_isImageFile = handle->IsOpen() && !handle->IsBlockDevice();
    m_handle = std::move(handle);
    (void)GetSectorCount();  // reads are bounded by the size from the start
}

bool CDiskDev::GetSectorSizes(uint32_t& logical, uint32_t& physical) {
    // Short-circuit order leaves `logical` and `physical` untouched when there is no handle or it
    // is closed.
    return m_handle && m_handle->IsOpen() && m_handle->QuerySectorSizes(logical, physical);
}

bool CDiskDev::IsOpen() const { return m_handle && m_handle->IsOpen(); }

bool CDiskDev::ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) {
    return ReadSectorsCounted(buffer, firstSector, sectorCount) == sectorCount;
}

uint64_t CDiskDev::ReadSectorsCounted(void* buffer, uint64_t firstSector, uint64_t sectorCount) {
    // requested is 0 when sectorCount × 512 does not fit in size_t; then 0 is returned and the
    // buffer is not touched.
    const size_t requested = SectorBytes(sectorCount);
    if (sectorCount == 0 || requested == 0) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    // Sectors of the request inside the disk: a 1000-sector disk asked for 20 from 990 holds 10; a
    // start at or past the end holds 0.
    uint64_t held = firstSector < m_sectorCount ? std::min(sectorCount, m_sectorCount - firstSector) : 0;
    if (m_map && held != 0) {
        // Only the sectors before the first one the rescue tool never read.
        std::vector<SectorRange> missing;
        m_map->GetUnreadable(firstSector, held, missing);
        // The read stops before the first range the map lists: asking for 100..199 with a missing
        // range from 150 leaves held at 50.
        if (!missing.empty()) held = missing.front().first - firstSector;
    }
    uint64_t got = 0;
    if (held != 0 && IsOpen()) {
        const int64_t bytes = m_handle->ReadAt(out, firstSector * kSectorSize, SectorBytes(held));
        // Only whole sectors count: a short read of 1000 bytes counts 1 sector, and its partial
        // tail is zeroed below.
        got = bytes > 0 ? static_cast<uint64_t>(bytes) / kSectorSize : 0;
    }
    // What did not arrive is zeros, never what the buffer held before.
    std::memset(out + got * kSectorSize, 0, requested - got * kSectorSize);
    return got;
}

// Disk size: the length when it is at least the geometry's size; otherwise
// the device's own capacity when it is plausible (more than the geometry and
// less than one cylinder more), else the geometry's size.
uint64_t CDiskDev::GetSectorCount() {
    if (!IsOpen()) return 0;
    DiskGeometry geometry;
    if (!m_handle->QueryGeometry(geometry)) return 0;
    // One cylinder's sectors, the margin a device capacity may exceed the geometry by: 255 × 63 =
    // 16065.
    const uint64_t cylinder = static_cast<uint64_t>(geometry.TracksPerCylinder) * geometry.SectorsPerTrack;
    const uint64_t fromGeometry = geometry.Cylinders * cylinder;

    uint64_t lengthBytes = 0;
    // A length covering the whole geometry wins outright; one that is missing or short falls
    // through to the capacity queries.
    if (m_handle->QueryLength(lengthBytes) && lengthBytes / kSectorSize >= fromGeometry) {
        m_sectorCount = lengthBytes / kSectorSize;
        return m_sectorCount;
    }

    // Targets 0 and 1 are both asked; a zero answer means that target gave none.
    const uint64_t c0 = CapacityFrom(*m_handle, 0);
    const uint64_t c1 = CapacityFrom(*m_handle, 1);
    auto plausible = [&](uint64_t capacity) {
        // With 1000 cylinders of 16065 sectors, fromGeometry is 16065000 and only
        // 16065001..16081064 pass.
        return capacity > fromGeometry && capacity < fromGeometry + cylinder;
    };
    uint64_t count = fromGeometry;
    // When both agree only that one value is tried; when they differ, target 0 is tried before
    // target 1, and the geometry's size stands if neither passes.
    if (c0 == c1 && c0 != 0) {
        if (plausible(c0)) count = c0;
    } else if (c0 != 0 || c1 != 0) {
        if (plausible(c0))
            count = c0;
        else if (plausible(c1))
            count = c1;
    }
    // Each call rewrites m_sectorCount, the bound that ReadSectorsCounted and GetKnownUnreadable
    // use.
    m_sectorCount = count;
    return m_sectorCount;
}

void CDiskDev::GetKnownUnreadable(uint64_t first, uint64_t count, std::vector<SectorRange>& out) {
    // Without a map, or from a start at or past the disk's end, nothing is appended; otherwise
    // count is clipped to the disk's end.
    if (!m_map || first >= m_sectorCount) return;
    m_map->GetUnreadable(first, std::min(count, m_sectorCount - first), out);
}

bool CDiskDev::GetGeometry(DiskGeometry& out) { return IsOpen() && m_handle->QueryGeometry(out); }

bool CDiskDev::QueryDeviceInfo(DiskDeviceInfo& out) {
    // Reset first so that a false answer leaves no field from an earlier call.
    out = {};
    if (!IsOpen()) return false;
    RawDiskIdentity raw;
    if (!m_handle->QueryIdentity(raw)) return false;
    out.BusType = raw.BusType;
    // Kept for GetBusType, which reports 0 until a query succeeds.
    m_busType = raw.BusType;
    out.BusTypeName = BusTypeName(raw.BusType);
    out.VendorId = CleanDeviceString(raw.Vendor);
    out.ProductId = CleanDeviceString(raw.Product);
    out.ProductRevision = CleanDeviceString(raw.Revision);
    out.SerialNumber = CleanDeviceString(raw.Serial);
    return true;
}

int CDiskDev::GetDiskNumber() const { return m_diskIndex >= 0 && m_diskIndex <= kMaxDiskIndex ? m_diskIndex : -1; }

}  // namespace korvix
