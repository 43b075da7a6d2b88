// SPDX-License-Identifier: GPL-3.0-or-later
// What one NTFS file record says about its file, and how it is made from the
// record's attributes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fs/ntfs/ExtensionRecords.h"
#include "fs/ntfs/NTFSRecordSet.h"
#include "fs/tree/FileProperties.h"

namespace korvix {

/// State bits of the synthetic folders of orphans.
inline constexpr uint8_t kStateLostFilesFolder = 0x08;
inline constexpr uint8_t kStateLostGroupFolder = 0x20;

class CNTFSFileProperties final : public IFileProperties {
public:
    static constexpr size_t kMaxNameLength = 260;

    CNTFSFileProperties() = default;
    /// A synthetic folder (no record behind it).
    CNTFSFileProperties(std::u16string_view name, uint16_t attributes, uint8_t state);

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
    uint8_t SetMark(uint8_t mark) override {
        const uint8_t previous = m_mark;
        m_mark = mark;
        return previous;
    }

    [[nodiscard]] int64_t GetRecordSector() const { return m_recordSector; }
    [[nodiscard]] const std::vector<ExtensionRecordRef>& GetExtensionRecords() const { return m_extensions; }
    void SetExtensionRecords(std::vector<ExtensionRecordRef> refs) { m_extensions = std::move(refs); }

private:
    friend std::unique_ptr<CNTFSFileProperties> MakeNTFSFileProperties(int64_t, CNTFSRecordSet&, uint32_t,
                                                                        int64_t*);

    std::u16string m_name;
    uint64_t m_size = 0;
    uint16_t m_attributes = 0;
    uint64_t m_creationTime = 0;
    uint64_t m_modificationTime = 0;
    uint64_t m_accessTime = 0;
    uint8_t m_state = 0;
    uint8_t m_checkState = 0;
    uint8_t m_mark = 0;
    int64_t m_recordSector = -1;
    std::unique_ptr<IDataRunList> m_runList;
    std::vector<ExtensionRecordRef> m_extensions;
};

/// The properties of the file whose records `set` holds, or null when the
/// record is not valid or has no usable name. `parent`, when given, receives
/// the parent record number chosen from the $FILE_NAMEs. `sectorsPerCluster`
/// turns a size that cannot be real into the size of the file's clusters.
[[nodiscard]] std::unique_ptr<CNTFSFileProperties> MakeNTFSFileProperties(int64_t recordSector, CNTFSRecordSet& set,
                                                                           uint32_t sectorsPerCluster,
                                                                           int64_t* parent = nullptr);

}  // namespace korvix
