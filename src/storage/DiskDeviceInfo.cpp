// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/DiskDeviceInfo.h"

#include <array>

namespace korvix {

std::string CleanDeviceString(std::string_view text) {
    const size_t run = text.find("  ");
    if (run != std::string_view::npos) text = text.substr(0, run + 1);
    const size_t first = text.find_first_not_of(' ');
    text = first == std::string_view::npos ? std::string_view{} : text.substr(first);
    if (text.size() > 259) text = text.substr(0, 259);
    return std::string(text);
}

std::string_view BusTypeName(uint32_t busType) {
    static constexpr std::array<std::string_view, 9> kNames = {
        "",
        "SCSI Disk Device",
        "ATAPI Bus",
        "ATA Bus",
        "1394 Disk Device",
        "SSA Disk Device",
        "FIBER Disk Device",
        "USB Device",
        "RAID Disk Device",
    };
    return busType < kNames.size() ? kNames[busType] : std::string_view{};
}

std::string_view BusShortName(uint32_t busType) {
    switch (busType) {
        case 1: return "SCSI";
        case 2: return "ATAPI";
        case 3: return "ATA";
        case 4: return "1394";
        case 5: return "SSA";
        case 6: return "Fibre";
        case 7: return "USB";
        case 8: return "RAID";
        case 9: return "iSCSI";
        case 10: return "SAS";
        case 11: return "SATA";
        case 12: return "SD";
        case 13: return "MMC";
        case 14: return "Virtual";
        case 15: return "File";
        case 17: return "NVMe";
        default: return "Unknown";
    }
}

}  // namespace korvix
