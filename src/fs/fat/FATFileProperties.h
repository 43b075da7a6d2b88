// SPDX-License-Identifier: GPL-3.0-or-later
// What a FAT directory entry says about a file or folder, with its extents.
#pragma once

#include <memory>
#include <string>

#include "fs/fat/FATDataRunList.h"
#include "fs/tree/FileProperties.h"
#include "platform/ByteReader.h"

namespace korvix {

/// Cluster value of "no cluster" (the lost-directory folder, rebuilt
/// directories without a "." entry, a volume's missing parent).
inline constexpr uint32_t kNoCluster = 0xFFFFFFFF;

// FAT state bits beyond kStateDeleted.
inline constexpr uint8_t kStateRebuiltDir = 0x08;
inline constexpr uint8_t kStateNamedRebuiltDir = 0x29;  ///< a "DIR%d" directory
inline constexpr uint8_t kStateLostDirFolder = 0x09;

class CFATFileProperties final : public IFileProperties {
public:
    /// Long names longer than this (a damaged run of pieces) are cut.
    static constexpr size_t kMaxNameLength = 519;

    [[nodiscard]] int GetNameLength() const override { return static_cast<int>(m_name.size()); }
    [[nodiscard]] const char16_t* GetName() const override { return m_name.c_str(); }
    [[nodiscard]] uint64_t GetSize() const override { return m_size; }
    [[nodiscard]] uint16_t GetAttributes() const override { return m_attributes; }
    [[nodiscard]] uint64_t GetCreationTime() const override { return m_creationTime; }
    [[nodiscard]] uint64_t GetModificationTime() const override { return m_modificationTime; }
    [[nodiscard]] uint64_t GetAccessTime() const override { return m_accessTime; }
    [[nodiscard]] uint8_t GetState() const override { return m_state; }
    [[nodiscard]] uint8_t GetCheckState() const override { return m_checkState; }
    void SetCheckState(uint8_t state) override { m_checkState = state; }
    [[nodiscard]] IDataRunList* GetDataRunList() const override { return m_runList.get(); }
    [[nodiscard]] int GetValidFields() const override { return 0xFF; }
    [[nodiscard]] uint8_t GetMark() const override { return m_mark; }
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

private:
    std::u16string m_name;
    uint64_t m_size = 0;
    uint16_t m_attributes = 0;
    uint64_t m_creationTime = 0;
    uint64_t m_modificationTime = 0;
    uint64_t m_accessTime = 0;
    uint8_t m_state = 0;
    uint8_t m_checkState = 0;
    uint8_t m_mark = 0;
    uint32_t m_firstCluster = 0;
    uint32_t m_parentCluster = kNoCluster;
    std::unique_ptr<CFATDataRunList> m_runList;
};

/// The properties of one entry run (long-name pieces, then the short
/// entry), or null when the run holds no short entry. The name is the long
/// name when it is usable, else the short name with dot.
[[nodiscard]] std::unique_ptr<CFATFileProperties> MakeFATFileProperties(ByteSpan run);

}  // namespace korvix
