// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/tree/BuilderTexts.h"

namespace korvix {

// Only the nine ids below have a text. Any other id, such as 1603, gives an empty string.
std::u16string DefaultBuilderText(int stringId) {
    switch (stringId) {
        case kTextReadingPartitionInfo: return u"Reading partition information...";
        case kTextBuildingFatTree: return u"Building FAT directory tree...";
        case kTextBuildingFilesToDir: return u"Building files to directory...";
        case kTextReadingFatParameters: return u"Reading FAT partition parameters...";
        case kTextLostDir: return u"LOST DIR";
        case kTextGetNtfsProperties: return u"Get NTFS file properties...";
        case kTextBuildingNtfsTree: return u"Building NTFS directory tree...";
        case kTextReadingNtfsMeta: return u"Reading NTFS meta information...";
        case kTextLostFiles: return u"LostFiles";
        default: return {};
    }
}

// An empty answer from the callback counts as "none", so a callback cannot make a known id empty.
// An id neither side knows gives "".
std::u16string BuilderText(IDIRBuildCallback* callback, int stringId) {
    std::u16string text = callback ? callback->GetText(stringId) : std::u16string();
    return text.empty() ? DefaultBuilderText(stringId) : text;
}

}  // namespace korvix
