// SPDX-License-Identifier: GPL-3.0-or-later
// A file record with its fixups applied for as long as the view lives. The
// view works on the caller's buffer in place (and restores it when it ends)
// or on a copy of its own.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "fs/ntfs/FileRecord.h"

namespace korvix {

class CFileRecordView {
public:
    enum class Mode { Borrow, Copy };

    /// Validates the record; on success its fixups are applied. A record that
    /// fails the test gives an empty view.
    CFileRecordView(std::span<uint8_t> record, Mode mode);
    ~CFileRecordView();
    CFileRecordView(const CFileRecordView&) = delete;
    CFileRecordView& operator=(const CFileRecordView&) = delete;

    [[nodiscard]] bool IsValid() const { return m_fixed; }
    /// The record with fixups applied; empty when not valid.
    [[nodiscard]] ByteSpan Record() const { return m_fixed ? ByteSpan(m_record) : ByteSpan{}; }
    [[nodiscard]] FileRecordHeader Header() const { return ReadFileRecordHeader(Record()); }

private:
    std::vector<uint8_t> m_copy;
    std::span<uint8_t> m_record;
    UpdateSequence m_us;
    bool m_fixed = false;
};

}  // namespace korvix
