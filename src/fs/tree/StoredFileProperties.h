// SPDX-License-Identifier: GPL-3.0-or-later
// The description that the FAT and NTFS parsers both keep per file: name,
// size, attributes, three times, state, check state, mark and an owned run
// list. Each parser adds what its own file system needs.
#pragma once

#include <memory>
#include <string>

#include "fs/tree/FileProperties.h"

namespace korvix {

class CStoredFileProperties : public IFileProperties {
public:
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
    /// Sets state bits that a later look at the disk learns (kStateOverwritten).
    void AddState(uint8_t bits) { m_state |= bits; }
    [[nodiscard]] IDataRunList* GetDataRunList() const override { return m_runList.get(); }
    /// Parsed files answer every field.
    [[nodiscard]] int GetValidFields() const override { return 0xFF; }
    [[nodiscard]] uint8_t GetMark() const override { return m_mark; }
    /// Stores the mark and answers the previous one.
    uint8_t SetMark(uint8_t mark) override {
        const uint8_t previous = m_mark;
        m_mark = mark;
        return previous;
    }

protected:
    CStoredFileProperties() = default;
    CStoredFileProperties(std::u16string name, uint16_t attributes, uint8_t state)
        : m_name(std::move(name)), m_attributes(attributes), m_state(state) {}

    std::u16string m_name;
    uint64_t m_size = 0;
    uint16_t m_attributes = 0;
    uint64_t m_creationTime = 0;
    uint64_t m_modificationTime = 0;
    uint64_t m_accessTime = 0;
    uint8_t m_state = 0;
    uint8_t m_checkState = 0;
    uint8_t m_mark = 0;
    std::unique_ptr<IDataRunList> m_runList;
};

}  // namespace korvix
