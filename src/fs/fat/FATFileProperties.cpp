// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/fat/FATFileProperties.h"

#include "fs/fat/FATDirEntry.h"

namespace korvix {

void CFATFileProperties::SetCreationTime(uint16_t date, uint16_t time) {
    m_creationTime = FatDateTimeToFileTime(date, time);
}
void CFATFileProperties::SetModificationTime(uint16_t date, uint16_t time) {
    m_modificationTime = FatDateTimeToFileTime(date, time);
}
// FAT stores only a date for last access, so the time is passed as 0.
void CFATFileProperties::SetAccessTime(uint16_t date, uint16_t time) {
    m_accessTime = FatDateTimeToFileTime(date, time);
}

// Members outside this list, such as the run list, keep their defaults.
std::unique_ptr<CFATFileProperties> CFATFileProperties::CopyWithoutRuns() const {
    auto copy = std::make_unique<CFATFileProperties>();
    copy->m_name = m_name;
    copy->m_size = m_size;
    copy->m_attributes = m_attributes;
    copy->m_creationTime = m_creationTime;
    copy->m_modificationTime = m_modificationTime;
    copy->m_accessTime = m_accessTime;
    copy->m_state = m_state;
    copy->m_firstCluster = m_firstCluster;
    copy->m_parentCluster = m_parentCluster;
    return copy;
}

std::unique_ptr<CFATFileProperties> MakeFATFileProperties(ByteSpan run) {
    std::u16string longName;
    bool hasLongName = false;
    // Walks 32-byte entries. The first entry that is not a long-name piece ends the run, and any
    // entries after it are ignored.
    for (size_t offset = 0; InRange(run.size(), offset, kDirEntrySize); offset += kDirEntrySize) {
        const ByteSpan entry = run.subspan(offset, kDirEntrySize);
        if (DirEntryAttributes(entry) == kAttrLongName) {
            // Pieces lie last piece first: each one goes in front.
            std::u16string piece;
            AppendLongNamePiece(entry, piece);
            longName.insert(0, piece);
            // The name is cut after each piece. Because pieces go in front, a cut drops the end of
            // the name and keeps its start.
            if (longName.size() > CFATFileProperties::kMaxNameLength) longName.resize(CFATFileProperties::kMaxNameLength);
            hasLongName = true;
            continue;
        }
        auto properties = std::make_unique<CFATFileProperties>();
        // The long name is used only when at least one piece was seen and it passes
        // IsUsableLongName.
        properties->SetName(hasLongName && IsUsableLongName(longName) ? std::u16string_view(longName)
                                                                      : std::u16string_view(FormatShortName(entry, true)));
        properties->SetSize(DirEntrySize(entry));
        properties->SetAttributes(DirEntryAttributes(entry));
        // The offsets follow the standard FAT short-entry layout: creation time 14 and date 16,
        // access date 18, write time 22 and date 24.
        properties->SetCreationTime(LoadU16LE(entry, 16), LoadU16LE(entry, 14));
        properties->SetModificationTime(LoadU16LE(entry, 24), LoadU16LE(entry, 22));
        properties->SetAccessTime(LoadU16LE(entry, 18), 0);
        // The only state bit ever set here is the deleted mark, taken from the entry's first byte.
        properties->SetState(entry[0] == kDeletedMark ? kStateDeleted : 0);
        properties->SetFirstCluster(DirEntryFirstCluster(entry));
        return properties;
    }
    // Reached when the span ends with only long-name pieces, or is shorter than one entry.
    return nullptr;
}

}  // namespace korvix
