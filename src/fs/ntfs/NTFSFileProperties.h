// SPDX-License-Identifier: GPL-3.0-or-later
// What one NTFS file record says about its file, and how it is made from the
// record's attributes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fs/ntfs/ExtensionRecords.h"
#include "fs/ntfs/NTFSRecordSet.h"
#include "fs/tree/StoredFileProperties.h"

namespace korvix {

/// State bits of the synthetic folders of orphans.
inline constexpr uint8_t kStateLostFilesFolder = 0x08;
inline constexpr uint8_t kStateLostGroupFolder = 0x20;

class CNTFSFileProperties final : public CStoredFileProperties {
public:
    static constexpr size_t kMaxNameLength = 260;

    CNTFSFileProperties() = default;
    /// A synthetic folder (no record behind it).
    CNTFSFileProperties(std::u16string_view name, uint16_t attributes, uint8_t state);

    [[nodiscard]] int64_t GetRecordSector() const { return m_recordSector; }
    [[nodiscard]] const std::vector<ExtensionRecordRef>& GetExtensionRecords() const { return m_extensions; }
    void SetExtensionRecords(std::vector<ExtensionRecordRef> refs) { m_extensions = std::move(refs); }

private:
    friend std::unique_ptr<CNTFSFileProperties> MakeNTFSFileProperties(int64_t, CNTFSRecordSet&, uint32_t,
                                                                        int64_t*);

    int64_t m_recordSector = -1;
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
