// SPDX-License-Identifier: GPL-3.0-or-later
// Filters that take or refuse a file by its properties.
#pragma once

#include <cstdint>

#include "fs/tree/FileProperties.h"

namespace korvix {

class IFileFilter {
public:
    virtual ~IFileFilter() = default;
    [[nodiscard]] virtual bool Accept(const IFileProperties& file) const = 0;
};

/// Takes a file that has one of the mask's attribute bits. Only the bits
/// 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x400 and 0x800 count; the mask
/// -1 takes every file. A file whose attributes are not known is refused.
class CFileAttributeFilter final : public IFileFilter {
public:
    static constexpr int32_t kAcceptAll = -1;
    static constexpr uint32_t kConsideredBits = 0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x20 | 0x40 | 0x400 | 0x800;

    explicit CFileAttributeFilter(int32_t mask = kAcceptAll) : m_mask(mask) {}

    [[nodiscard]] bool Accept(const IFileProperties& file) const override;
    [[nodiscard]] int32_t Mask() const { return m_mask; }

private:
    int32_t m_mask;
};

}  // namespace korvix
