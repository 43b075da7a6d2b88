// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps one block of consecutive sectors of its parent in memory, so that a
// full scan reads each sector from the disk once while several scanners look
// at it. Block i covers the parent's sectors i × B to (i + 1) × B − 1.
#pragma once

#include <memory>

#include "storage/IStorageDev.h"

namespace korvix {

class CStorageDeviceWithCache : public IStorageDev {
public:
    static constexpr uint32_t kDefaultBlockSize = 1000;
    static constexpr uint64_t kNoBlock = UINT64_MAX;

    /// No block cached; block size 1000 sectors.
    explicit CStorageDeviceWithCache(IStorageDev* parent);

    /// A request inside the cached block is served from memory; the part of a
    /// request before or after it goes to the parent (a request that starts
    /// before the block goes to the parent whole). The cache is never
    /// refreshed except by LoadBlock and SetBlockSize.
    [[nodiscard]] bool ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) override;
    [[nodiscard]] uint64_t GetSectorCount() override;
    [[nodiscard]] int GetDeviceType() const override { return kDeviceCached; }
    void GetKnownUnreadable(uint64_t first, uint64_t count, std::vector<SectorRange>& out) override {
        if (m_parent) m_parent->GetKnownUnreadable(first, count, out);
    }
    [[nodiscard]] virtual bool HasParent() const { return m_parent != nullptr; }
    [[nodiscard]] virtual bool IsReady() const { return m_parent != nullptr; }

    /// Replaces the buffer with a zeroed one of `sectors` sectors and forgets
    /// the cached block. False when `sectors` is too large to allocate.
    bool SetBlockSize(uint32_t sectors);
    /// Loads block `index`. False (cache unchanged) without a parent, with
    /// block size 0, or for the last block, full or partial, which is never
    /// cached. The parent's read result is not checked: a failed read still
    /// makes the block current with whatever the buffer then holds.
    bool LoadBlock(uint32_t index);
    /// Makes block `index` current with the bytes at `bytes` (not owned, one
    /// block long), without copying them; they must stay valid and unchanged
    /// until the next LoadBlock, ShowBlock or SetBlockSize. `keptBlocks` tells
    /// scanners how many of the most recently shown blocks, this one included,
    /// stay valid that long (see KeptBlocks). Refuses, as LoadBlock does, the
    /// last block and a cache without a parent or block size.
    bool ShowBlock(uint32_t index, const uint8_t* bytes, int keptBlocks);
    /// How many of the most recent blocks, the current one included, keep the
    /// bytes that CachedSectors gave for them until the next block change: 1
    /// for blocks loaded by LoadBlock, the shower's word for ShowBlock.
    [[nodiscard]] int KeptBlocks() const { return m_keptBlocks; }

    /// The cached bytes of sectors first .. first + count − 1 when the cached
    /// block holds every one of them, else null. Valid until the next
    /// LoadBlock or SetBlockSize; lets a scanner look at a block without a copy.
    [[nodiscard]] const uint8_t* CachedSectors(uint64_t firstSector, uint64_t sectorCount) const;

    [[nodiscard]] uint32_t GetBlockSize() const { return m_blockSize; }
    [[nodiscard]] uint64_t GetCachedBlock() const { return m_cachedBlock; }

private:
    /// Whether block `index` may become the cached block.
    [[nodiscard]] bool MayCache(uint32_t index);

    IStorageDev* m_parent;  // non-owning
    std::unique_ptr<uint8_t[]> m_buffer;
    const uint8_t* m_current = nullptr;  // the cached block's bytes: m_buffer or a shown block
    int m_keptBlocks = 1;
    uint32_t m_blockSize = kDefaultBlockSize;
    uint64_t m_cachedBlock = kNoBlock;
};

}  // namespace korvix
