// SPDX-License-Identifier: GPL-3.0-or-later
// What a FAT directory entry says about a file or folder, with its extents.
#pragma once

#include <memory>
#include <string>

#include "fs/fat/FATDataRunList.h"
#include "fs/tree/StoredFileProperties.h"
#include "platform/ByteReader.h"

namespace korvix {

/// Cluster value of "no cluster" (the lost-directory folder, rebuilt
/// directories without a "." entry, a volume's missing parent).
inline constexpr uint32_t kNoCluster = 0xFFFFFFFF;

// FAT state bits beyond kStateDeleted.
inline constexpr uint8_t kStateRebuiltDir = 0x08;
inline constexpr uint8_t kStateNamedRebuiltDir = 0x29;  ///< a "DIR%d" directory
inline constexpr uint8_t kStateLostDirFolder = 0x09;

class CFATFileProperties final : public CStoredFileProperties {
public:
    /// Long names longer than this (a damaged run of pieces) are cut.
    static constexpr size_t kMaxNameLength = 519;

    /// Stores the mark and answers 1.
    uint8_t SetMark(uint8_t mark) override {
        m_mark = mark;
        return 1;
    }

    void SetName(std::u16string_view name) { m_name.assign(name.substr(0, kMaxNameLength)); }
    void SetSize(uint64_t size) { m_size = size; }
    void SetAttributes(uint16_t attributes) { m_attributes = attributes; }
    void SetCreationTime(uint16_t date, uint16_t time);
    void SetModificationTime(uint16_t date, uint16_t time);
    void SetAccessTime(uint16_t date, uint16_t time);
    void ClearTimes() { m_creationTime = m_modificationTime = m_accessTime = 0; }
    void SetState(uint8_t state) { m_state = state; }
    [[nodiscard]] uint32_t GetFirstCluster() const { return m_firstCluster; }
    void SetFirstCluster(uint32_t cluster) { m_firstCluster = cluster; }
    [[nodiscard]] uint32_t GetParentCluster() const { return m_parentCluster; }
    void SetParentCluster(uint32_t cluster) { m_parentCluster = cluster; }
    void SetRunList(std::unique_ptr<CFATDataRunList> list) { m_runList = std::move(list); }
    /// A copy of the name, size, attributes, times, state and clusters; the
    /// run list stays empty and the check state and mark start at 0.
    [[nodiscard]] std::unique_ptr<CFATFileProperties> CopyWithoutRuns() const;

private:
    uint32_t m_firstCluster = 0;
    uint32_t m_parentCluster = kNoCluster;
};

/// The properties of one entry run (long-name pieces, then the short
/// entry), or null when the run holds no short entry. The name is the long
/// name when it is usable, else the short name with dot.
[[nodiscard]] std::unique_ptr<CFATFileProperties> MakeFATFileProperties(ByteSpan run);

}  // namespace korvix
