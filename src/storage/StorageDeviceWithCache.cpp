// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/StorageDeviceWithCache.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace korvix {

// The buffer is zeroed and sized for the default block size; m_current stays null until LoadBlock
// or ShowBlock.
CStorageDeviceWithCache::CStorageDeviceWithCache(IStorageDev* parent)
    : m_parent(parent), m_buffer(new uint8_t[kDefaultBlockSize * kSectorSize]()) {}

uint64_t CStorageDeviceWithCache::GetSectorCount() { return m_parent ? m_parent->GetSectorCount() : 0; }

// A block size of 0 still allocates one byte for new[]; MayCache then refuses every block. On a
// failed allocation the old buffer, block size and cached block are kept.
bool CStorageDeviceWithCache::SetBlockSize(uint32_t sectors) {
    const size_t bytes = SectorBytes(sectors);
    auto* buffer = new (std::nothrow) uint8_t[bytes == 0 ? 1 : bytes]();
    if (!buffer) return false;
    m_buffer.reset(buffer);
    m_blockSize = sectors;
    m_cachedBlock = kNoBlock;
    m_current = nullptr;
    m_keptBlocks = 1;
    return true;
}

// The block count rounds up. Example: 2500 sectors in 1000-sector blocks make 3 blocks, of which
// only 0 and 1 may be cached.
bool CStorageDeviceWithCache::MayCache(uint32_t index) {
    if (!m_parent || m_blockSize == 0) return false;
    const uint64_t sectors = m_parent->GetSectorCount();
    const uint64_t blocks = sectors / m_blockSize + (sectors % m_blockSize != 0 ? 1 : 0);
    // The last block is never cached: its reads keep going to the parent.
    return blocks != 0 && index < blocks - 1;
}

bool CStorageDeviceWithCache::LoadBlock(uint32_t index) {
    if (!MayCache(index)) return false;
    (void)m_parent->ReadSectors(m_buffer.get(), static_cast<uint64_t>(index) * m_blockSize, m_blockSize);
    m_current = m_buffer.get();
    m_keptBlocks = 1;
    m_cachedBlock = index;
    return true;
}

bool CStorageDeviceWithCache::ShowBlock(uint32_t index, const uint8_t* bytes, int keptBlocks) {
    if (!bytes || !MayCache(index)) return false;
    m_current = bytes;
    m_keptBlocks = keptBlocks < 1 ? 1 : keptBlocks;
    m_cachedBlock = index;
    return true;
}

// The bounds are checked by subtraction from the block start, so a large first sector or count
// cannot overflow. Example: with block 2 of 1000 cached, 2990 for 10 sectors is served, 2990 for
// 11 is null.
const uint8_t* CStorageDeviceWithCache::CachedSectors(uint64_t firstSector, uint64_t sectorCount) const {
    if (m_cachedBlock == kNoBlock || sectorCount == 0) return nullptr;
    const uint64_t blockStart = m_cachedBlock * m_blockSize;
    if (firstSector < blockStart || firstSector - blockStart >= m_blockSize ||
        sectorCount > m_blockSize - (firstSector - blockStart))
        return nullptr;
    return m_current + (firstSector - blockStart) * kSectorSize;
}

// Example with block 1 (1000–1999) cached: 1990 for 20 copies 10 sectors from memory and reads
// 2000–2009 from the parent; 990 for 20 makes two parent reads, 990–999 and 1000–1009, not using
// the cache.
bool CStorageDeviceWithCache::ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) {
    if (!m_parent) return false;
    if (m_cachedBlock == kNoBlock) return m_parent->ReadSectors(buffer, firstSector, sectorCount);

    auto* out = static_cast<uint8_t*>(buffer);
    const uint64_t blockStart = m_cachedBlock * m_blockSize;
    const uint64_t blockEnd = blockStart + m_blockSize;
    uint64_t done = 0;
    bool result = true;
    if (firstSector < blockStart) {
        done = std::min(sectorCount, blockStart - firstSector);
        result = m_parent->ReadSectors(out, firstSector, done);
        if (done == sectorCount) return result;
    } else if (firstSector < blockEnd) {
        // A count that would overflow is cut at the block end, and the rest goes to the parent.
        const uint64_t end = sectorCount > UINT64_MAX - firstSector ? blockEnd : std::min(firstSector + sectorCount, blockEnd);
        done = end - firstSector;
        std::memcpy(out, m_current + (firstSector - blockStart) * kSectorSize, SectorBytes(done));
        if (done == sectorCount) return result;
    }
    const bool rest = m_parent->ReadSectors(out + done * kSectorSize, firstSector + done, sectorCount - done);
    return result && rest;
}

}  // namespace korvix
