// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/ntfs/MFTInfo.h"

#include <algorithm>
#include <array>

#include "diag/Log.h"
#include "fs/ntfs/ClusterReader.h"
#include "fs/ntfs/FileRecordView.h"
#include "fs/ntfs/NTFSLayout.h"
#include "fs/ntfs/SystemFiles.h"
#include "storage/PartitionDevice.h"

namespace korvix {

void AppendUnnamedDataRuns(ByteSpan record, std::vector<NTFSRun>& runs) {
    for (int n = 0;; ++n) {
        const auto a = FindAttribute(record, kAttrTypeData, n);
        if (!a) break;
        if (a->IsNamed() || !a->nonResident) continue;
        (void)DecodeRunList(a->MappingPairs(), a->firstVcn, runs);
    }
}

uint32_t EstimateClusterSize(ByteSpan record) {
    std::vector<NTFSRun> all;
    uint64_t realSize = 0;
    for (int n = 0;; ++n) {
        const auto a = FindAttribute(record, kAttrTypeData, n);
        if (!a) break;
        if (a->IsNamed()) continue;
        if (!a->nonResident) return 0;
        std::vector<NTFSRun> runs;
        if (!DecodeRunList(a->MappingPairs(), a->firstVcn, runs)) return 0;
        const uint64_t sum = SumRunLengths(runs);
        if (!(a->flags & kAttrFlagCompressed) && (a->lastVcn < a->firstVcn || sum != a->lastVcn - a->firstVcn + 1))
            return 0;
        if (a->firstVcn == 0) realSize = a->realSize;
        all.insert(all.end(), runs.begin(), runs.end());
    }
    const uint64_t clusters = SumRunLengths(all);
    if (clusters == 0 || realSize == 0) return 0;
    const uint64_t bytesPerCluster = (realSize + clusters - 1) / clusters;
    const uint64_t sectors = (bytesPerCluster + kSectorSize - 1) / kSectorSize;
    for (uint32_t s = 1; s <= kMaxNtfsClusterSectors; s *= 2)
        if (sectors <= s) return s;
    return 0;
}

bool FitsClusterSize(ByteSpan record, uint32_t sectorsPerCluster) {
    if (sectorsPerCluster == 0) return false;
    // With an attribute list an attribute's extents may lie in other records.
    if (FindAttribute(record, kAttrTypeAttributeList, 0)) return true;
    constexpr uint16_t kAttrFlagSparse = 0x8000;
    const uint64_t clusterBytes = SectorBytes(sectorsPerCluster);
    for (uint32_t type : {kAttrTypeData, kAttrTypeIndexAllocation}) {
        for (int n = 0;; ++n) {
            const auto a = FindAttribute(record, type, n);
            if (!a) break;
            if (!a->nonResident || a->firstVcn != 0 || (a->flags & (kAttrFlagCompressed | kAttrFlagSparse))) continue;
            if (a->lastVcn == UINT64_MAX) {  // no clusters at all
                if (a->allocatedSize != 0) return false;
                continue;
            }
            if (a->lastVcn >= UINT64_MAX / clusterBytes || a->allocatedSize != (a->lastVcn + 1) * clusterBytes) return false;
        }
    }
    return true;
}

namespace {

constexpr uint64_t kSystemRecords = 16;  // records 0..15 of every $MFT

// Keeps the runs up to the first one that leaves the volume (or has no
// clusters); a run that starts inside and runs past the end is clipped there.
void CutRunsToVolume(std::vector<NTFSRun>& runs, uint64_t volumeClusters, uint64_t volumeStart) {
    for (size_t i = 0; i < runs.size(); ++i) {
        NTFSRun& r = runs[i];
        const auto lcn = static_cast<uint64_t>(r.lcn);
        if (r.lcn >= 0 && lcn < volumeClusters && r.length > volumeClusters - lcn) {
            LogWarningA("NTFS: $MFT run %zu (LCN %lld) is clipped to the %llu clusters the device holds", i,
                 static_cast<long long>(r.lcn), static_cast<unsigned long long>(volumeClusters - lcn));
            r.length = volumeClusters - lcn;
            runs.resize(i + 1);
            return;
        }
        if (r.lcn < 0 || lcn >= volumeClusters || r.length == 0) {
            LogWarningA("NTFS: $MFT run %zu (LCN %lld, %llu clusters) leaves the volume at sector %llu; the $MFT ends there",
                 i, static_cast<long long>(r.lcn), static_cast<unsigned long long>(r.length),
                 static_cast<unsigned long long>(volumeStart));
            runs.resize(i);
            return;
        }
    }
}

// A base record that carries the number 0 in its header, when it carries one,
// and is hidden and system as every metadata file is.
bool IsRecordZero(ByteSpan record) {
    const FileRecordHeader header = ReadFileRecordHeader(record);
    if (header.IsExtension() || (header.recordNumber && *header.recordNumber != 0)) return false;
    const auto si = FindAttribute(record, kAttrTypeStandardInformation, 0);
    const auto info = si ? ParseStandardInformation(*si) : std::nullopt;
    return info && (info->fileAttributes & 0x06) == 0x06;
}

bool IsExtensionOfRecordZero(ByteSpan record) {
    const FileRecordHeader header = ReadFileRecordHeader(record);
    return header.IsExtension() && (header.baseReference & kRecordNumberMask) == 0;
}

bool NamesMft(ByteSpan record) {
    for (int n = 0;; ++n) {
        const auto a = FindAttribute(record, kAttrTypeFileName, n);
        if (!a) return false;
        const auto fn = ParseFileName(*a);
        if (fn && fn->name == u"$MFT") return true;
    }
}

// One record of `R` sectors.
bool ReadRecordAt(IStorageDev& device, int64_t sector, uint32_t R, std::vector<uint8_t>& buffer) {
    buffer.assign(SectorBytes(R), 0);
    return sector >= 0 && device.ReadSectors(buffer.data(), static_cast<uint64_t>(sector), R);
}

bool LoadFrom(IStorageDev& device, uint64_t P, uint32_t S, uint32_t R, uint64_t volumeClusters, int64_t sector,
              CMFTInfo& info) {
    std::vector<uint8_t> buffer;
    if (!ReadRecordAt(device, sector, R, buffer)) return false;
    CFileRecordView view(buffer, CFileRecordView::Mode::Borrow);
    if (!view.IsValid()) return false;
    // The $MFT's own name may have moved into an extension record (a large,
    // fragmented $MFT): then its attribute list must lead to that name.
    const bool hasBaseName = FindAttribute(view.Record(), kAttrTypeFileName, 0).has_value();
    if (hasBaseName ? !IsHiddenSystemFileAfterFixups(view.Record(), u"$MFT") : !IsRecordZero(view.Record()))
        return false;
    bool named = hasBaseName;

    std::vector<NTFSRun> runs;
    AppendUnnamedDataRuns(view.Record(), runs);
    const uint32_t estimate = EstimateClusterSize(view.Record());
    if (!FindAttribute(view.Record(), kAttrTypeAttributeList, 0)) {
        if (estimate == 0) return false;
    } else {
        // The $MFT's own extension records are found through the runs known
        // so far; each one read may map further ones.
        std::vector<uint64_t> pending = ReadAttributeListRecords(view.Record(), device, P, S);
        std::erase(pending, 0);
        for (bool progress = true; progress && !pending.empty();) {
            progress = false;
            for (auto it = pending.begin(); it != pending.end();) {
                const int64_t at = MapRecordToSector({&runs, P, S, R}, *it);
                if (at < 0) {
                    ++it;
                    continue;
                }
                std::vector<uint8_t> ext;
                if (ReadRecordAt(device, at, R, ext)) {
                    CFileRecordView extView(ext, CFileRecordView::Mode::Borrow);
                    if (extView.IsValid() && IsExtensionOfRecordZero(extView.Record())) {
                        AppendUnnamedDataRuns(extView.Record(), runs);
                        named = named || NamesMft(extView.Record());
                    }
                }
                it = pending.erase(it);
                progress = true;
            }
        }
        std::sort(runs.begin(), runs.end(), [](const NTFSRun& a, const NTFSRun& b) { return a.vcn < b.vcn; });
    }
    if (!named) return false;
    CutRunsToVolume(runs, volumeClusters, P);
    if (runs.empty()) return false;
    info.mftSector = sector;
    info.runs = std::move(runs);
    info.sectorsPerRecord = R;
    info.clusterSizeEstimate = estimate;
    // A size too small for the system files is damage, not a limit.
    if (const auto data = FindAttribute(view.Record(), kAttrTypeData, 0);
        data && data->nonResident && data->firstVcn == 0 && data->initializedSize >= SectorBytes(kSystemRecords * R))
        info.initializedBytes = data->initializedSize;
    return true;
}

}  // namespace

bool ReadMFTInfo(IStorageDev& device, const CNTFSBootSector& boot, uint64_t volumeStart, CMFTInfo& info) {
    const uint32_t S = boot.SectorsPerCluster();
    if (S == 0) return false;
    if (!IsReadableFileRecordSize(boot.FileRecordSize())) {
        LogWarningA("NTFS: the volume at sector %llu has %llu-byte file records, which are not read",
             static_cast<unsigned long long>(volumeStart), static_cast<unsigned long long>(boot.FileRecordSize()));
        return false;
    }
    const auto R = static_cast<uint32_t>(boot.FileRecordSize() / kSectorSize);
    // Bounded by what the device holds, not by the boot sector's total: a
    // damaged total (0, or too small) must not lose the volume, and a window
    // over the volume may carry the same damaged total as its size.
    const uint64_t deviceSectors = HeldSectors(device);
    const uint64_t held = deviceSectors > volumeStart ? deviceSectors - volumeStart : 0;
    const uint64_t volumeClusters = (held != 0 ? held : boot.TotalSectors()) / S;
    for (uint64_t lcn : {boot.MftLcn(), boot.MftMirrorLcn()}) {
        if (lcn >= volumeClusters) continue;
        const int64_t sector = ClusterToSector(volumeStart, S, static_cast<int64_t>(lcn));
        if (LoadFrom(device, volumeStart, S, R, volumeClusters, sector, info)) return true;
        LogWarningA("NTFS: no usable $MFT record 0 at sector %lld", static_cast<long long>(sector));
    }
    return false;
}

}  // namespace korvix
