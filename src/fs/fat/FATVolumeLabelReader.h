// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a FAT volume's label from the label entry of its root directory.
#pragma once

#include <string>

#include "fs/fat/FATBootSector.h"
#include "storage/IStorageDev.h"

namespace korvix {

class CFATVolumeLabelReader {
public:
    explicit CFATVolumeLabelReader(IStorageDev* device) : m_device(device) {}

    /// True and the label when the root directory of the volume at
    /// `partitionStart` holds a label entry.
    [[nodiscard]] bool ReadVolumeLabel(uint64_t partitionStart, const CFATBootSector& boot, std::u16string& label);

private:
    enum class ChunkResult { Found, Continue };
    [[nodiscard]] static ChunkResult ScanChunk(ByteSpan chunk, std::u16string& label);

    IStorageDev* m_device;  // non-owning
};

}  // namespace korvix
