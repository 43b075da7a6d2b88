// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/ntfs/FileRecordView.h"

#include "fs/ntfs/NTFSLayout.h"

namespace korvix {

// Copy mode keeps the caller's buffer untouched. A failed header or fixup check leaves `m_fixed`
// false, so Record() is empty.
CFileRecordView::CFileRecordView(std::span<uint8_t> record, Mode mode) {
    if (!IsFileRecordHeader(record)) return;
    if (mode == Mode::Copy) {
        const size_t size = std::min(record.size(), kMaxFileRecordSize);
        m_copy.assign(record.begin(), record.begin() + static_cast<ptrdiff_t>(size));
        m_record = m_copy;
    } else {
        m_record = record;
    }
    m_us = {LoadU16LE(m_record, 4), LoadU16LE(m_record, 6)};
    if (!CheckFixups(m_record, m_us)) return;
    ApplyFixups(m_record, m_us);
    m_fixed = true;
    // A record whose attributes fail is returned to on-disk form so a borrowed buffer is not left
    // altered.
    if (!HasValidAttributes(m_record)) {
        UndoFixups(m_record, m_us);
        m_fixed = false;
    }
}

// Restores a borrowed buffer to on-disk form. In copy mode this only touches the copy that is
// about to be freed.
CFileRecordView::~CFileRecordView() {
    if (m_fixed) UndoFixups(m_record, m_us);
}

}  // namespace korvix
