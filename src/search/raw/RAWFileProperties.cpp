// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/raw/RAWFileProperties.h"

#include "storage/IStorageDev.h"

namespace korvix {

CRAWFileProperties::CRAWFileProperties(std::u16string name, const CRawFileInfo& file, uint16_t attributes)
    : m_name(std::move(name)), m_size(file.size), m_attributes(attributes) {
    // Rounds the size up to whole sectors: 1000 bytes give 1000 / 512 = 1, plus 1 for the 488-byte
    // remainder, so 2 sectors.
    m_runs->AddRun(static_cast<int64_t>(file.startSector), file.size / kSectorSize + (file.size % kSectorSize != 0));
}

CRAWFileProperties::CRAWFileProperties(std::u16string name, uint16_t attributes)
    : m_name(std::move(name)), m_attributes(attributes) {
    // A folder owns no sectors: its single run is sparse, with a count of 0.
    m_runs->AddRun(DataRun::kSparse, 0);
}

}  // namespace korvix
