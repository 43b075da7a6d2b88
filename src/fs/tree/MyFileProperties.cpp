// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/tree/MyFileProperties.h"

#include <algorithm>

namespace korvix {

CMyFileProperties::CMyFileProperties(std::u16string_view name, uint16_t attributes) : m_attributes(attributes) {
    SetName(name);
}

void CMyFileProperties::SetName(std::u16string_view name) {
    // Longer names are cut at kMaxNameLength units.
    const size_t length = std::min(name.size(), kMaxNameLength);
    std::copy_n(name.begin(), length, m_name.begin());
    // The array has one more slot than kMaxNameLength, so the terminator fits even after a
    // full-length name.
    m_name[length] = 0;
    m_nameLength = static_cast<int>(length);
}

void CMyFileProperties::SetTimes(uint64_t creation, uint64_t modification, uint64_t access) {
    m_creationTime = creation;
    m_modificationTime = modification;
    m_accessTime = access;
}

uint8_t CMyFileProperties::SetMark(uint8_t mark) {
    // Only the low 8 bits of the stored mark are answered.
    const auto previous = static_cast<uint8_t>(m_mark);
    m_mark = mark;
    return previous;
}

}  // namespace korvix
