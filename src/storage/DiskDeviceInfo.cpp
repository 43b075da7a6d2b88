// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/DiskDeviceInfo.h"

#include <array>

namespace korvix {

std::string CleanDeviceString(std::string_view text) {
    // Cuts after the first space of the first double space: "ACME Disk  x" becomes "ACME Disk ",
    // keeping that one trailing space.
    const size_t run = text.find("  ");
    if (run != std::string_view::npos) text = text.substr(0, run + 1);
    const size_t first = text.find_first_not_of(' ');
    text = first == std::string_view::npos ? std::string_view{} : text.substr(first);
    // The 259-byte cap applies after trimming.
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
    // Code 0 and codes from 9 up give an empty name.
    return busType < kNames.size() ? kNames[busType] : std::string_view{};
}

std::string_view BusShortName(uint32_t busType) {
    // Unlike BusTypeName this names codes beyond the first eight through their constants; any
    // other code gives "Unknown".
    switch (busType) {
        case kBusScsi: return "SCSI";
        case kBusAtapi: return "ATAPI";
        case kBusAta: return "ATA";
        case kBus1394: return "1394";
        case kBusSsa: return "SSA";
        case kBusFibre: return "Fibre";
        case kBusUsb: return "USB";
        case kBusRaid: return "RAID";
        case kBusIscsi: return "iSCSI";
        case kBusSas: return "SAS";
        case kBusSata: return "SATA";
        case kBusSd: return "SD";
        case kBusMmc: return "MMC";
        case kBusVirtual: return "Virtual";
        case kBusFileBacked: return "File";
        case kBusNvme: return "NVMe";
        default: return "Unknown";
    }
}

}  // namespace korvix
