// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/filter/FileFilter.h"

namespace korvix {

bool CFileAttributeFilter::Accept(const IFileProperties& file) const {
    // A file whose attributes are not known is refused even by the accept-all mask, because this
    // check runs first.
    if (!(file.GetValidFields() & kValidAttributes)) return false;
    if (m_mask == kAcceptAll) return true;
    // For example, mask 0x02 on attributes 0x22 leaves 0x02, so the file is taken; bits outside
    // kConsideredBits, such as 0x100, never match.
    return (static_cast<uint32_t>(m_mask) & file.GetAttributes() & kConsideredBits) != 0;
}

}  // namespace korvix
