// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/models/SizeText.h"

#include <array>

#include "ui/text/Strings.h"

namespace korvix::ui {

QString SizeText(uint64_t bytes) {
    static constexpr std::array<const char*, 5> kUnits = {"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    size_t divisions = 0;
    // At most four divisions, so TB is the largest unit; e.g. 1536 bytes becomes 1.5 after one
    // division.
    while (value >= 1024.0 && divisions < 4) {
        value /= 1024.0;
        ++divisions;
    }
    // E.g. 1.5 is below 10 and gets three places, giving "1.500 KB". Values from 1000 up to 1024
    // get none, e.g. 1,047,552 bytes shows "1023 KB".
    const int places = value < 10.0 ? 3 : value < 100.0 ? 2 : value < 1000.0 ? 1 : 0;
    return QString::number(value, 'f', places) + u' ' + QLatin1String(kUnits[divisions]);
}

QString FileSystemTypeName(int code) {
    switch (code) {
        case 0: return QStringLiteral("FAT12");
        case 1: return QStringLiteral("FAT16");
        case 2: return QStringLiteral("FAT32");
        case 3: return QStringLiteral("NTFS");
        case 6: return QStringLiteral("RAW");
        // Only code 7 is a localized text; codes 4 and 5 give an empty name.
        case 7: return LoadString(765);
        case 8: return QStringLiteral("exFAT");
        default: return {};
    }
}

}  // namespace korvix::ui
