// SPDX-License-Identifier: GPL-3.0-or-later
// A plain in-memory description, used for synthetic folder nodes (the tree
// root, lost-file groups).
#pragma once

#include <array>
#include <string_view>

#include "fs/tree/FileProperties.h"

namespace korvix {

// Every field is set by the constructor or a setter. It has no run list, and GetValidFields
// reports no valid field.
class CMyFileProperties final : public IFileProperties {
public:
    // Names are cut to this length, and GetNameLength reports at most this many units.
    static constexpr size_t kMaxNameLength = 259;

    CMyFileProperties() = default;
    /// A name longer than 259 characters is cut.
    CMyFileProperties(std::u16string_view name, uint16_t attributes);

    void SetName(std::u16string_view name);
    void SetSize(uint64_t size) { m_size = size; }
    void SetAttributes(uint16_t attributes) { m_attributes = attributes; }
    void SetTimes(uint64_t creation, uint64_t modification, uint64_t access);
    void SetState(uint16_t state) { m_state = state; }

    [[nodiscard]] int GetNameLength() const override { return m_nameLength; }
    [[nodiscard]] const char16_t* GetName() const override { return m_name.data(); }
    [[nodiscard]] uint64_t GetSize() const override { return m_size; }
    [[nodiscard]] uint16_t GetAttributes() const override { return m_attributes; }
    [[nodiscard]] uint64_t GetCreationTime() const override { return m_creationTime; }
    [[nodiscard]] uint64_t GetModificationTime() const override { return m_modificationTime; }
    [[nodiscard]] uint64_t GetAccessTime() const override { return m_accessTime; }
    // The 16-bit state is reported through its low 8 bits only.
    [[nodiscard]] uint8_t GetState() const override { return static_cast<uint8_t>(m_state); }
    [[nodiscard]] uint8_t GetCheckState() const override { return m_checkState; }
    void SetCheckState(uint8_t state) override { m_checkState = state; }
    // There is never a data run list, so no file content can be read through these properties.
    [[nodiscard]] IDataRunList* GetDataRunList() const override { return nullptr; }
    // Zero tells callers that none of the fields were read from a disk.
    [[nodiscard]] int GetValidFields() const override { return 0; }
    [[nodiscard]] uint8_t GetMark() const override { return static_cast<uint8_t>(m_mark); }
    uint8_t SetMark(uint8_t mark) override;

private:
    // One slot more than the longest name holds the zero terminator that GetName relies on.
    std::array<char16_t, kMaxNameLength + 1> m_name{};
    int m_nameLength = 0;
    uint64_t m_size = 0;
    uint16_t m_attributes = 0;
    uint64_t m_creationTime = 0;
    uint64_t m_modificationTime = 0;
    uint64_t m_accessTime = 0;
    uint16_t m_state = 0;
    // A new node starts unchecked until SetCheckState changes it.
    uint8_t m_checkState = kUnchecked;
    // The mark is stored 32 bits wide, but SetMark and GetMark pass only 8 bits.
    uint32_t m_mark = 0;
};

}  // namespace korvix
