// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/ntfs/RecordRead.h"

#include <cstring>

#include "fs/ntfs/NTFSLayout.h"
#include "platform/ByteReader.h"

namespace korvix {

// The first kSectorsPerFileRecord sectors are always read. A buffer without the "FILE" signature
// comes back as read, with true, so the caller decides what to do with it. Only a signed record
// can grow past kFileRecordSize.
bool ReadFileRecordAt(IStorageDev& device, uint64_t sector, std::vector<uint8_t>& out) {
    out.assign(kFileRecordSize, 0);
    // This keeps `sector` plus any further sectors from wrapping around when the later read adds
    // them.
    if (sector > UINT64_MAX - kMaxFileRecordSize / kSectorSize) return false;
    if (!device.ReadSectors(out.data(), sector, kSectorsPerFileRecord)) return false;
    if (std::memcmp(out.data(), "FILE", 4) != 0) return true;
    // The update sequence count at offset 6 counts one entry per protected sector plus the
    // sequence number itself, so one less gives the sectors. A count of 0 gives 0.
    const uint64_t sectors = LoadU16LE(out, 6) > 0 ? LoadU16LE(out, 6) - 1u : 0;
    // A count naming no more sectors than were already read, or more than the largest record,
    // keeps the first read as it is.
    if (sectors <= kSectorsPerFileRecord || sectors > kMaxFileRecordSize / kSectorSize) return true;
    // resize keeps the bytes already read, and the remaining sectors are read in behind them.
    out.resize(sectors * kSectorSize);
    return device.ReadSectors(out.data() + kFileRecordSize, sector + kSectorsPerFileRecord,
                              sectors - kSectorsPerFileRecord);
}

}  // namespace korvix
