// SPDX-License-Identifier: GPL-3.0-or-later
// A file description whose every value, valid fields included, a test sets.
#pragma once

#include <string>

#include "fs/tree/FileProperties.h"

namespace korvix::test {

// Every getter returns a public field that the test assigns directly. State and mark are fixed at
// 0 and there is no data run list, so code that needs those sees nothing from this file.
struct FakeFile final : IFileProperties {
    std::u16string name;
    uint64_t size = 0;
    uint16_t attributes = 0;
    uint64_t creation = 0, modification = 0, access = 0;
    // The bit set of fields the file claims to know. By default every bit of 0xFF is set; tests
    // clear bits such as kValidName or kValidSize to model unknown values.
    int valid = 0xFF;
    // The only value written back through the interface, by SetCheckState, so tests can see what
    // search code checked.
    uint8_t check = kUnchecked;

    // With both defaults, FakeFile(u"x") gives a file with that name and every 0xFF field valid.
    FakeFile(std::u16string n = u"file", int v = 0xFF) : name(std::move(n)), valid(v) {}
    int GetNameLength() const override { return static_cast<int>(name.size()); }
    const char16_t* GetName() const override { return name.c_str(); }
    uint64_t GetSize() const override { return size; }
    uint16_t GetAttributes() const override { return attributes; }
    uint64_t GetCreationTime() const override { return creation; }
    uint64_t GetModificationTime() const override { return modification; }
    uint64_t GetAccessTime() const override { return access; }
    uint8_t GetState() const override { return 0; }
    uint8_t GetCheckState() const override { return check; }
    void SetCheckState(uint8_t state) override { check = state; }
    IDataRunList* GetDataRunList() const override { return nullptr; }
    int GetValidFields() const override { return valid; }
    uint8_t GetMark() const override { return 0; }
    // The given mark is dropped and 0 is returned.
    uint8_t SetMark(uint8_t) override { return 0; }
};

}  // namespace korvix::test
