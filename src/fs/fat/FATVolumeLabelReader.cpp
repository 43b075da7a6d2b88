// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/fat/FATVolumeLabelReader.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "diag/Log.h"
#include "fs/fat/FATDirEntry.h"
#include "fs/tree/FileSystemType.h"
#include "storage/PartitionDevice.h"

namespace korvix {

// Answers Found only for a live label entry. The first entry that fails IsValidDirEntry ends the
// scan of this chunk, and the caller goes on to its next chunk.
CFATVolumeLabelReader::ChunkResult CFATVolumeLabelReader::ScanChunk(ByteSpan chunk, std::u16string& label) {
    for (size_t offset = 0; InRange(chunk.size(), offset, kDirEntrySize); offset += kDirEntrySize) {
        const ByteSpan entry = chunk.subspan(offset, kDirEntrySize);
        if (!IsValidDirEntry(entry, false, DefaultScanSettings())) return ChunkResult::Continue;
        if (entry[0] != kDeletedMark && DirEntryAttributes(entry) == kAttrVolumeLabel) {
            // A label entry whose first byte is 0 also ends the chunk without a label.
            if (entry[0] == 0) return ChunkResult::Continue;
            label = FormatShortName(entry, false);
            return ChunkResult::Found;
        }
    }
    return ChunkResult::Continue;
}

bool CFATVolumeLabelReader::ReadVolumeLabel(uint64_t partitionStart, const CFATBootSector& boot, std::u16string& label) {
    if (!m_device || !boot.IsKnown()) return false;
    const FATGeometry g = MakeFATGeometry(boot, partitionStart);
    const uint32_t s = g.sectorsPerCluster;
    // One cluster of sectors is read at a time, both from the fixed root area and along the FAT32
    // chain.
    std::vector<uint8_t> chunk(static_cast<size_t>(s) * kSectorSize);

    if (g.type != kFsFat32) {
        // FAT12/16 roots are read in cluster-sized steps. With rootSectors 32 and s 4, reads start
        // at offsets 0, 4, …, 28. Any failed read ends the search with false.
        for (uint64_t k = 0; k * s < g.rootSectors; ++k) {
            if (!m_device->ReadSectors(chunk.data(), g.rootStart + k * s, s)) return false;
            if (ScanChunk(chunk, label) == ChunkResult::Found) return true;
        }
        return false;
    }

    // The FAT is read piece by piece straight from the device: S sectors of
    // S × 128 entries each. The root chain ends at its first cluster seen
    // again, and after as many clusters as the volume holds, counted only
    // over what the device holds (a damaged total may claim 2^32 sectors).
    const uint64_t entriesPerPiece = static_cast<uint64_t>(s) * 128;
    const uint64_t held = HeldSectors(*m_device);
    // A held size of 0 means unknown, so the boot total is used. When the device ends at or before
    // the partition start, the size is 0 and maxClusters is 2.
    const uint64_t volumeSectors =
        held == 0 ? g.totalSectors : std::min(g.totalSectors, held > partitionStart ? held - partitionStart : 0);
    const uint64_t maxClusters = volumeSectors / s + 2;
    std::vector<uint8_t> piece(static_cast<size_t>(s) * kSectorSize);
    // UINT64_MAX marks that no FAT piece has been loaded yet.
    uint64_t pieceInMemory = UINT64_MAX;
    std::unordered_set<uint32_t> seen;
    uint32_t c = g.rootCluster;
    // Values below 2 or above 0x0FFFFFEF end the walk with false. This includes end marks and any
    // value with a top bit set, since nothing masks the entry.
    for (uint64_t followed = 0; c >= 2 && c <= 0x0FFFFFEF; ++followed) {
        if (followed >= maxClusters || !seen.insert(c).second) {
            LogInfoA("FAT32 root chain at sector %llu loops", static_cast<unsigned long long>(partitionStart));
            return false;
        }
        if (!m_device->ReadSectors(chunk.data(), g.dataStart + static_cast<uint64_t>(c - 2) * s, s)) return false;
        if (ScanChunk(chunk, label) == ChunkResult::Found) return true;
        // Each 512-byte sector holds 128 four-byte entries. With s 8 a piece holds 1024 entries,
        // so cluster 3000 is in piece 2, read from fatStart + 16, at byte (3000 % 1024) × 4 =
        // 3808.
        const uint64_t q = c / entriesPerPiece;
        if (q != pieceInMemory) {
            if (!m_device->ReadSectors(piece.data(), g.fatStart + q * s, s)) return false;
            pieceInMemory = q;
        }
        c = LoadU32LE(piece, static_cast<size_t>((c % entriesPerPiece) * 4));
    }
    return false;
}

}  // namespace korvix
