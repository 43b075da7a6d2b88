// SPDX-License-Identifier: GPL-3.0-or-later
// exFAT directory entry sets: a File entry, its Stream Extension and its File
// Name entries, checked against each other and against the set checksum. A
// deleted set is one whose in-use bits were all cleared.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ByteReader.h"

namespace korvix {

inline constexpr size_t kExFATEntrySize = 32;
inline constexpr uint8_t kExFATInUse = 0x80;
inline constexpr uint8_t kExFATFileEntry = 0x85;
inline constexpr uint8_t kExFATStreamEntry = 0xC0;
inline constexpr uint8_t kExFATNameEntry = 0xC1;
/// Characters one File Name entry holds, and the longest name.
inline constexpr size_t kExFATNameEntryChars = 15;
inline constexpr size_t kExFATMaxNameLength = 255;
/// Stream Extension, then up to 17 File Name entries: the longest set a
/// name of 255 characters needs, in entries after the File entry.
inline constexpr size_t kExFATMaxSecondaries = 1 + (kExFATMaxNameLength + kExFATNameEntryChars - 1) / kExFATNameEntryChars;
/// GeneralSecondaryFlags of the Stream Extension: the data lies in
/// consecutive clusters and its FAT entries are not used.
inline constexpr uint8_t kExFATNoFatChain = 0x02;

/// What one entry set says about a file or folder.
struct ExFATEntrySet {
    bool deleted = false;
    uint8_t secondaryCount = 0;  ///< entries of the set after the File entry
    uint16_t attributes = 0;     ///< FAT attribute bits (0x10 directory)
    uint64_t creationTime = 0;   ///< FILETIMEs, UTC where the entry gives its offset
    uint64_t modificationTime = 0;
    uint64_t accessTime = 0;
    uint8_t flags = 0;  ///< GeneralSecondaryFlags of the Stream Extension
    uint32_t firstCluster = 0;
    uint64_t validDataLength = 0;
    uint64_t dataLength = 0;
    std::u16string name;

    [[nodiscard]] bool IsDirectory() const { return (attributes & 0x10) != 0; }
    [[nodiscard]] bool NoFatChain() const { return (flags & kExFATNoFatChain) != 0; }
};

enum class EntrySetResult {
    Ok,
    NotAFile,      ///< the first entry is not a File entry, live or deleted
    Inconsistent,  ///< counts, types, in-use bits or name length do not fit
    BadChecksum,
};

/// Reads the set whose File entry starts `entries`; `entries` holds that
/// entry and as many following ones as the directory has (a set that runs
/// past them is inconsistent). A deleted set is taken when its checksum
/// matches with the in-use bits put back, or as it stands.
[[nodiscard]] EntrySetResult ParseExFATEntrySet(ByteSpan entries, ExFATEntrySet& out);

/// The set checksum over `entries` (File entry first), skipping the
/// checksum field; with `restoreInUse` every type byte counts with bit 7 set.
[[nodiscard]] uint16_t ExFATEntrySetChecksum(ByteSpan entries, bool restoreInUse);

/// An exFAT timestamp (FAT date in the high word, time in the low), its 10 ms
/// increment (0..199) and UTC offset byte (bit 7 valid, bits 0..6 signed
/// quarter hours) as a FILETIME; 0 for an impossible date. Without a valid
/// offset the local time is kept as it stands.
[[nodiscard]] uint64_t ExFATTimeToFileTime(uint32_t timestamp, uint8_t tenMs, uint8_t utcOffset);

}  // namespace korvix
