// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/ntfs/VolumeBitmap.h"

#include <algorithm>

#include "fs/ntfs/ExtensionRecords.h"
#include "fs/ntfs/FileRecordView.h"
#include "fs/ntfs/SystemFiles.h"

namespace korvix {

// Record 6 is found through the MFT location. It must pass as the hidden system $Bitmap. The runs
// of its unnamed $DATA are then read in order into a buffer sized for `clusters` bits, capped at
// kMaxBitmapBytes and rounded up to whole sectors.
std::vector<uint8_t> ReadVolumeBitmap(const CMFTInfo& mft, uint64_t P, uint32_t S, uint64_t clusters, IStorageDev& device) {
    constexpr uint64_t kBitmapRecordNumber = 6;
    constexpr uint64_t kMaxBitmapBytes = 64ull << 20;  // a 2 TiB volume of 4 KiB clusters
    const int64_t at = MapRecordToSector(mft.Location(P, S), kBitmapRecordNumber);
    if (at < 0) return {};
    std::vector<uint8_t> record(SectorBytes(mft.sectorsPerRecord));
    if (!device.ReadSectors(record.data(), static_cast<uint64_t>(at), mft.sectorsPerRecord)) return {};
    CFileRecordView view(record, CFileRecordView::Mode::Borrow);
    if (!view.IsValid() || !IsHiddenSystemFileAfterFixups(view.Record(), u"$Bitmap")) return {};
    std::vector<NTFSRun> runs;
    AppendUnnamedDataRuns(view.Record(), runs);
    // For example, 10000 clusters need 1250 bytes, which with 512-byte sectors round up to 3
    // sectors.
    const uint64_t sectors = (std::min((clusters + 7) / 8, kMaxBitmapBytes) + kSectorSize - 1) / kSectorSize;
    std::vector<uint8_t> bitmap(SectorBytes(sectors), 0);
    uint64_t done = 0;
    for (const NTFSRun& run : runs) {
        if (done >= sectors) break;
        // n is the whole run (length × S sectors), or just what is left once the run holds more
        // clusters than remain. With S = 8 and 20 sectors left, a 3-cluster run gives 20 and a
        // 2-cluster run gives 16.
        const uint64_t n = run.length > (sectors - done) / S ? sectors - done : run.length * S;
        // Sparse runs leave their zeros in place but still count towards `done`.
        if (run.lcn >= 0) {
            const auto lcn = static_cast<uint64_t>(run.lcn);
            // A run reaching past the volume's clusters makes the whole result empty, not just
            // that part.
            if (lcn >= clusters || run.length > clusters - lcn) return {};
            // Unreadable parts count as used: the caller must not call data safe on a guess.
            if (!device.ReadSectors(bitmap.data() + SectorBytes(done), P + lcn * S, n))
                std::fill_n(bitmap.data() + SectorBytes(done), SectorBytes(n), 0xFF);
        }
        done += n;
    }
    // When the runs cover less than `sectors`, the uncovered tail is cut off rather than left as
    // zeros.
    bitmap.resize(SectorBytes(done));
    return bitmap;
}

}  // namespace korvix
