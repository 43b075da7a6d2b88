// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/ntfs/NTFSRecordSet.h"

#include "diag/Log.h"
#include "fs/ntfs/NTFSLayout.h"
#include "fs/ntfs/RecordRead.h"

namespace korvix {

CNTFSRecordSet::CNTFSRecordSet(std::span<uint8_t> baseRecord, int64_t sector, IStorageDev* device,
                               std::vector<ExtensionRecordRef> extensions, CFileRecordView::Mode mode)
    : m_base(baseRecord, mode), m_sector(sector), m_device(device), m_extensionRefs(std::move(extensions)) {}

CNTFSRecordSet::~CNTFSRecordSet() = default;

void CNTFSRecordSet::SetExtensions(std::vector<ExtensionRecordRef> extensions) {
    m_extensionRefs = std::move(extensions);
    m_extensions.clear();
    m_extensionsLoaded = false;
}

void CNTFSRecordSet::LoadExtensions() {
    m_extensionsLoaded = true;
    if (!m_device) return;
    // A damaged list may name thousands of records: those that cannot be
    // read, are damaged or are not extensions of this file are left out and
    // counted, one log line for the whole list.
    const std::optional<uint32_t> ownNumber = m_base.Header().recordNumber;
    size_t unreadable = 0;
    size_t damaged = 0;
    size_t foreign = 0;
    for (const ExtensionRecordRef& ref : m_extensionRefs) {
        Extension e;
        e.sector = ref.sector;
        if (ref.sector < 0 || !ReadFileRecordAt(*m_device, static_cast<uint64_t>(ref.sector), e.bytes)) {
            ++unreadable;
            continue;
        }
        e.view = std::make_unique<CFileRecordView>(e.bytes, CFileRecordView::Mode::Borrow);
        if (!e.view->IsValid()) {
            ++damaged;
            continue;
        }
        // An extension names its base record; another file's record (its
        // own base, or another's extension) holds none of this file's attributes.
        const FileRecordHeader header = e.view->Header();
        if (!header.IsExtension() || (ownNumber && (header.baseReference & kRecordNumberMask) != *ownNumber)) {
            ++foreign;
            continue;
        }
        m_extensions.push_back(std::move(e));
    }
    if (unreadable + damaged + foreign != 0)
        LogInfoA("NTFS: record at sector %lld: of the %zu other records its attribute list names, %zu cannot be read, "
                "%zu are damaged and %zu belong to no part of it; left out",
             static_cast<long long>(m_sector), m_extensionRefs.size(), unreadable, damaged, foreign);
}

std::optional<LocatedAttribute> CNTFSRecordSet::FindAttribute(uint32_t type, int n) {
    if (!IsValid() || n < 0) return std::nullopt;
    if (auto a = korvix::FindAttribute(BaseRecord(), type, n)) return LocatedAttribute{*a, m_sector};
    int seen = CountAttributes(BaseRecord(), type);
    if (m_extensionRefs.empty()) return std::nullopt;
    if (!m_extensionsLoaded) LoadExtensions();
    for (const Extension& e : m_extensions) {
        const int here = CountAttributes(e.view->Record(), type);
        if (n - seen < here) {
            if (auto a = korvix::FindAttribute(e.view->Record(), type, n - seen)) return LocatedAttribute{*a, e.sector};
            return std::nullopt;
        }
        seen += here;
    }
    return std::nullopt;
}

}  // namespace korvix
