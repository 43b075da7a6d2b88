// SPDX-License-Identifier: GPL-3.0-or-later
// Directory entry parsing: validity in both forms, short names, and the
// properties of an entry run of any length.
#include <cstdlib>

#include "fs/fat/FATDirEntry.h"
#include "fs/fat/FATFileProperties.h"

using namespace korvix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ByteSpan bytes(data, size);
    for (size_t off = 0; InRange(size, off, kDirEntrySize); off += kDirEntrySize) {
        const ByteSpan entry = bytes.subspan(off, kDirEntrySize);
        (void)IsValidDirEntry(entry, false, DefaultScanSettings());
        (void)IsValidDirEntry(entry, true, DefaultScanSettings());
        if (FormatShortName(entry, true).size() > 12) std::abort();
    }
    if (auto props = MakeFATFileProperties(bytes)) {
        if (props->GetNameLength() > static_cast<int>(CFATFileProperties::kMaxNameLength)) std::abort();
    }
    return 0;
}
