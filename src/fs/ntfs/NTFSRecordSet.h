// SPDX-License-Identifier: GPL-3.0-or-later
// A file's base record together with its extension records: the attributes
// of one file wherever they lie. Extension records are read on first need.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fs/ntfs/ExtensionRecords.h"
#include "fs/ntfs/FileRecordView.h"

namespace korvix {

struct LocatedAttribute {
    NTFSAttribute attribute;  ///< its bytes point into the set's buffers
    int64_t recordSector = -1;
};

class CNTFSRecordSet {
public:
    /// The base record (on-disk form) is validated and fixed up in place
    /// (Borrow) or in a copy (Copy); the caller's buffer is restored when the
    /// set ends.
    CNTFSRecordSet(std::span<uint8_t> baseRecord, int64_t sector, IStorageDev* device,
                   std::vector<ExtensionRecordRef> extensions,
                   CFileRecordView::Mode mode = CFileRecordView::Mode::Borrow);
    ~CNTFSRecordSet();
    CNTFSRecordSet(const CNTFSRecordSet&) = delete;
    CNTFSRecordSet& operator=(const CNTFSRecordSet&) = delete;

    [[nodiscard]] bool IsValid() const { return m_base.IsValid(); }
    [[nodiscard]] ByteSpan BaseRecord() const { return m_base.Record(); }
    [[nodiscard]] FileRecordHeader BaseHeader() const { return m_base.Header(); }
    [[nodiscard]] int64_t Sector() const { return m_sector; }
    [[nodiscard]] const std::vector<ExtensionRecordRef>& Extensions() const { return m_extensionRefs; }
    /// Replaces the extension list (read again on next need).
    void SetExtensions(std::vector<ExtensionRecordRef> extensions);

    /// The n-th (from 0) attribute of `type`: the base record first, then the
    /// extension records in list order.
    [[nodiscard]] std::optional<LocatedAttribute> FindAttribute(uint32_t type, int n);

private:
    struct Extension {
        std::vector<uint8_t> bytes;
        std::unique_ptr<CFileRecordView> view;
        int64_t sector = -1;
    };
    void LoadExtensions();

    CFileRecordView m_base;
    int64_t m_sector;
    IStorageDev* m_device;
    std::vector<ExtensionRecordRef> m_extensionRefs;
    std::vector<Extension> m_extensions;
    bool m_extensionsLoaded = false;
};

}  // namespace korvix
