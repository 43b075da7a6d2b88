// SPDX-License-Identifier: GPL-3.0-or-later
#include "recover/NtfsFileData.h"

namespace korvix {

// Wired to the NTFS reader once it lands.
bool ReadResidentFileData(IStorageDev&, const CFileNode&, uint64_t, uint32_t, std::vector<uint8_t>&) { return false; }

bool ReadFileEfsMetadata(IStorageDev&, const CFileNode&, uint64_t, uint32_t, std::vector<uint8_t>&) { return false; }

}  // namespace korvix
