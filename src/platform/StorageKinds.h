// SPDX-License-Identifier: GPL-3.0-or-later
// The bus and media codes that disk descriptions carry. The numbers are
// stored in plain uint32_t fields and compared across the engine, so the
// enums stay unscoped with a fixed underlying type.
#pragma once

#include <cstdint>

namespace korvix {

/// How a disk is attached.
enum StorageBus : uint32_t {
    kBusUnknown = 0,
    kBusScsi = 1,
    kBusAtapi = 2,
    kBusAta = 3,
    kBus1394 = 4,
    kBusSsa = 5,
    kBusFibre = 6,
    kBusUsb = 7,
    kBusRaid = 8,
    kBusIscsi = 9,
    kBusSas = 10,
    kBusSata = 11,
    kBusSd = 12,
    kBusMmc = 13,
    kBusVirtual = 14,
    kBusFileBacked = 15,  ///< a loop device over a file
    kBusNvme = 17,
};

/// The kind of media in a drive, as the geometry reports it.
enum StorageMedia : uint32_t {
    kMediaUnknown = 0,
    kMediaFloppy = 2,  ///< a 3.5" floppy; every other code below 11 is a floppy kind too
    kMediaRemovable = 11,
    kMediaFixed = 12,
};

}  // namespace korvix
