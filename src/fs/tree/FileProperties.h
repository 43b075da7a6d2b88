// SPDX-License-Identifier: GPL-3.0-or-later
// What a file is: name, size, attributes, times, state and where its data
// lies. Each file system has its own implementation.
#pragma once

#include <cstdint>

#include "fs/tree/DataRunList.h"

namespace korvix {

// Attribute bits. 0x40 means encrypted here (NTFS maps its own bit onto it).
inline constexpr uint16_t kAttrReadOnly = 0x01;
inline constexpr uint16_t kAttrHidden = 0x02;
inline constexpr uint16_t kAttrSystem = 0x04;
inline constexpr uint16_t kAttrDirectory = 0x10;
inline constexpr uint16_t kAttrArchive = 0x20;
inline constexpr uint16_t kAttrEncrypted = 0x40;
inline constexpr uint16_t kAttrCompressed = 0x800;

// State bits.
inline constexpr uint8_t kStateDeleted = 0x01;
inline constexpr uint8_t kStateFoundBySignature = 0x10;
/// Of a volume formatted over: a newer volume uses some of the file's
/// clusters, so what they hold now may be that volume's data.
inline constexpr uint8_t kStateOverwritten = 0x40;

// Check states.
inline constexpr uint8_t kUnchecked = 0;
inline constexpr uint8_t kPartlyChecked = 1;
inline constexpr uint8_t kChecked = 2;
inline constexpr uint8_t kToggle = 3;  ///< request for SetCheckState: flip

// Valid-field bits of GetValidFields.
inline constexpr int kValidName = 0x01;
inline constexpr int kValidSize = 0x02;
inline constexpr int kValidAttributes = 0x04;
inline constexpr int kValidCreationTime = 0x08;
inline constexpr int kValidModificationTime = 0x10;
inline constexpr int kValidAccessTime = 0x20;
inline constexpr int kValidState = 0x40;

class IFileProperties {
public:
    /// Frees what the implementation owns (name text, the run list).
    virtual ~IFileProperties() = default;
    /// UTF-16 characters of the name.
    [[nodiscard]] virtual int GetNameLength() const = 0;
    /// The name, zero-terminated; never null.
    [[nodiscard]] virtual const char16_t* GetName() const = 0;
    /// Bytes of data; 0 for a directory.
    [[nodiscard]] virtual uint64_t GetSize() const = 0;
    [[nodiscard]] virtual uint16_t GetAttributes() const = 0;
    /// FILETIMEs (100 ns ticks since 1601-01-01 UTC); 0 when unknown.
    [[nodiscard]] virtual uint64_t GetCreationTime() const = 0;
    [[nodiscard]] virtual uint64_t GetModificationTime() const = 0;
    [[nodiscard]] virtual uint64_t GetAccessTime() const = 0;
    /// kStateDeleted, kStateFoundBySignature and parser-specific bits.
    [[nodiscard]] virtual uint8_t GetState() const = 0;
    [[nodiscard]] virtual uint8_t GetCheckState() const = 0;
    virtual void SetCheckState(uint8_t state) = 0;
    /// The data runs, or null (directories, synthetic folders).
    [[nodiscard]] virtual IDataRunList* GetDataRunList() const = 0;
    /// kValid* bits of what the other operations can answer.
    [[nodiscard]] virtual int GetValidFields() const = 0;
    [[nodiscard]] virtual uint8_t GetMark() const = 0;
    /// Sets the mark; the previous one (some implementations answer 1).
    virtual uint8_t SetMark(uint8_t mark) = 0;

    [[nodiscard]] bool IsDirectory() const { return (GetAttributes() & kAttrDirectory) != 0; }
};

}  // namespace korvix
