// SPDX-License-Identifier: GPL-3.0-or-later
// The description of a file found by signature (and of the folders that
// group them): a name, a size and one run of device sectors. Such files have
// no times.
#pragma once

#include <memory>
#include <string>

#include "fs/tree/DataRunList.h"
#include "fs/tree/FileProperties.h"
#include "search/raw/RawFileInfo.h"

namespace korvix {

/// One run of device sectors; adds nothing to the base list.
class CRAWDataRunList final : public IDataRunList {};

class CRAWFileProperties final : public IFileProperties {
public:
    static constexpr int kValidFields = 0x1C7;

    /// A file: size from `file`, one run of ⌈size ÷ 512⌉ sectors from its start sector.
    CRAWFileProperties(std::u16string name, const CRawFileInfo& file, uint16_t attributes);
    /// A folder: size 0, one run with start −1 and count 0.
    CRAWFileProperties(std::u16string name, uint16_t attributes);

    void SetName(std::u16string name) { m_name = std::move(name); }

    [[nodiscard]] int GetNameLength() const override { return static_cast<int>(m_name.size()); }
    [[nodiscard]] const char16_t* GetName() const override { return m_name.c_str(); }
    [[nodiscard]] uint64_t GetSize() const override { return m_size; }
    [[nodiscard]] uint16_t GetAttributes() const override { return m_attributes; }
    [[nodiscard]] uint64_t GetCreationTime() const override { return 0; }
    [[nodiscard]] uint64_t GetModificationTime() const override { return 0; }
    [[nodiscard]] uint64_t GetAccessTime() const override { return 0; }
    [[nodiscard]] uint8_t GetState() const override { return kStateFoundBySignature; }
    [[nodiscard]] uint8_t GetCheckState() const override { return m_checkState; }
    void SetCheckState(uint8_t state) override { m_checkState = state; }
    [[nodiscard]] IDataRunList* GetDataRunList() const override { return m_runs.get(); }
    [[nodiscard]] int GetValidFields() const override { return kValidFields; }
    [[nodiscard]] uint8_t GetMark() const override { return m_mark; }
    /// Stores the mark; always answers 1.
    uint8_t SetMark(uint8_t mark) override {
        m_mark = mark;
        return 1;
    }

private:
    std::u16string m_name;
    uint64_t m_size = 0;
    uint16_t m_attributes = 0;
    uint8_t m_checkState = kUnchecked;
    uint8_t m_mark = 0;
    std::unique_ptr<CRAWDataRunList> m_runs = std::make_unique<CRAWDataRunList>();
};

}  // namespace korvix
