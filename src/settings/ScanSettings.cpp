// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ScanSettings.h"

namespace korvix {

// Built once, on the first call, as a function-local static. The 45 ids are grouped as 15, 11, 5,
// 10, 2 and 2.
const std::vector<int>& AllRawTypeIds() {
    static const std::vector<int> ids = {
        34, 4,  8,  10, 13, 21, 22, 23, 24, 26, 27, 32, 46, 49, 59,  // graphics
        20, 11, 30, 42, 44, 45, 47, 48, 55, 61, 66,                  // documents
        9,  28, 53, 58, 67,                                          // archives
        1,  5,  6,  7,  35, 39, 40, 41, 57, 62,                      // multimedia
        18, 51,                                                      // email
        2,  36,                                                      // databases and financials
    };
    return ids;
}

const ScanSettings& DefaultScanSettings() {
    // Starts from the member defaults and selects every RAW type.
    static const ScanSettings defaults = [] {
        ScanSettings settings;
        settings.selectedRawTypes = AllRawTypeIds();
        return settings;
    }();
    return defaults;
}

ScanSettings& GetScanSettings() {
    // A copy of the defaults made on the first call; later edits change only this record, never
    // DefaultScanSettings.
    static ScanSettings settings = DefaultScanSettings();
    return settings;
}

}  // namespace korvix
