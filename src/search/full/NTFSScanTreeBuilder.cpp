// SPDX-License-Identifier: GPL-3.0-or-later
// The tree of a found NTFS volume, from the file records the scan saw inside
// it: records that a found $MFT of the volume holds are linked from the root
// directory as the volume had them; the rest become "LostFiles".
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fs/ntfs/ClusterUseBitMap.h"
#include "fs/ntfs/CommonFileRecordInfo.h"
#include "fs/ntfs/ExtensionRecords.h"
#include "fs/ntfs/FileRecord.h"
#include "fs/ntfs/NTFSLayout.h"
#include "fs/ntfs/NTFSRecordSet.h"
#include "fs/ntfs/NTFSTreeBuilder.h"
#include "fs/ntfs/SystemFiles.h"
#include "fs/ntfs/VolumeLabel.h"
#include "fs/tree/BuilderTexts.h"
#include "fs/tree/TreeOps.h"
#include "search/full/NTFSSearchController.h"
#include "search/full/RawFolder.h"

namespace korvix {
namespace {

constexpr uint64_t kWindow = 128;      // sectors read at once
constexpr uint64_t kMaxRecordSectors = kMaxFileRecordSize / kSectorSize;

bool Cancelled(IDIRBuildCallback* callback) { return callback && callback->CheckCancel() == kCallbackCancel; }


// One $MFT of the volume and the records it holds.
struct Group {
    CMFTInfo mft;
    std::vector<std::unique_ptr<CCommonFileRecordInfo>> infos;
};

// The found volume the tree is built for.
struct Volume {
    uint64_t start = 0;             // P, its first sector
    uint32_t sectorsPerCluster = 0;  // S
    uint64_t end = 0;               // its first sector past the end
    uint64_t clusters = 0;
    bool groupByMft = false;  // records go to the $MFT whose data holds them
    bool mftOnly = false;     // records outside every $MFT are left out
};

// The tables of the volume and what they tell about its record sectors.
struct Tables {
    std::vector<Group> groups;
    // The sectors of those tables' $MFTMirr data: copies of records the
    // tables hold (as many as fill a cluster when clusters are large), which
    // would come back a second time as lost files. First sector, end.
    std::vector<std::pair<uint64_t, uint64_t>> mirrorAreas;
    std::vector<std::unique_ptr<CCommonFileRecordInfo>> ungrouped;  // records of no table

    [[nodiscard]] bool InMirror(uint64_t sector) const {
        return std::any_of(mirrorAreas.begin(), mirrorAreas.end(),
                           [sector](const auto& area) { return sector >= area.first && sector < area.second; });
    }
    [[nodiscard]] size_t RecordCount() const {
        size_t total = ungrouped.size();
        for (const Group& g : groups) total += g.infos.size();
        return total;
    }
};

// Whether every run of `runs` lies inside a volume of `clusters` clusters.
bool RunsFit(const std::vector<NTFSRun>& runs, uint64_t clusters) {
    return std::all_of(runs.begin(), runs.end(), [clusters](const NTFSRun& r) {
        return r.lcn < 0 || (static_cast<uint64_t>(r.lcn) <= clusters && r.length <= clusters - static_cast<uint64_t>(r.lcn));
    });
}

// Every $MFT that lies where its own data run puts it in the volume.
Tables FindTables(const std::vector<CNTFSSearchController::FoundMft>& found, const Volume& v) {
    const uint64_t P = v.start;
    const uint32_t S = v.sectorsPerCluster;
    Tables tables;
    for (const CNTFSSearchController::FoundMft& mft : found) {
        const int64_t lcn = VcnToLcn(mft.runs, 0);
        if (lcn < 0 || mft.sector != P + static_cast<uint64_t>(lcn) * S || !RunsFit(mft.runs, v.clusters)) continue;
        Group group;
        group.mft.mftSector = static_cast<int64_t>(mft.sector);
        group.mft.runs = mft.runs;
        group.mft.clusterSizeEstimate = S;
        group.mft.sectorsPerRecord = mft.recordSectors;
        tables.groups.push_back(std::move(group));
        if (!RunsFit(mft.mirrorRuns, v.clusters)) continue;
        for (const NTFSRun& run : mft.mirrorRuns)
            if (run.lcn >= 0)
                tables.mirrorAreas.emplace_back(P + static_cast<uint64_t>(run.lcn) * S,
                                                P + (static_cast<uint64_t>(run.lcn) + run.length) * S);
    }
    return tables;
}

// The runs of record sectors the scan saw inside the volume: first, count.
std::vector<std::pair<uint64_t, uint64_t>> RecordRunsIn(const std::map<uint64_t, uint64_t>& recordRuns, const Volume& v) {
    const uint64_t P = v.start;
    std::vector<std::pair<uint64_t, uint64_t>> runs;
    for (auto it = recordRuns.upper_bound(P); it != recordRuns.begin();) {
        --it;  // the run that may reach into the volume from before its start
        if (it->first + it->second > P) runs.emplace_back(std::max(it->first, P), it->first + it->second - std::max(it->first, P));
        break;
    }
    for (auto it = recordRuns.upper_bound(P); it != recordRuns.end() && it->first < v.end; ++it)
        runs.emplace_back(it->first, std::min(it->second, v.end - it->first));
    return runs;
}

// Reads the file record that starts at `sector` (its bytes in `bytes`) into
// the group of the table that holds it, or among the ungrouped records.
// False when no record of the tree starts there.
bool AddRecord(std::span<uint8_t> bytes, uint64_t sector, IStorageDev& device, const Volume& v, Tables& tables) {
    Group* group = nullptr;
    if (v.groupByMft) {
        const auto lcn = static_cast<int64_t>((sector - v.start) / v.sectorsPerCluster);
        for (Group& g : tables.groups)
            if (LcnToVcn(g.mft.runs, lcn) >= 0) {
                group = &g;
                break;
            }
    }
    if (v.mftOnly && !group) return false;
    CNTFSRecordSet set(bytes, static_cast<int64_t>(sector), &device, {});
    if (!set.IsValid()) return false;
    const FileRecordHeader header = set.BaseHeader();
    if (header.IsExtension() || IsHiddenSystemFileAfterFixups(set.BaseRecord())) return true;
    auto info = std::make_unique<CCommonFileRecordInfo>();
    info->isDirectory = header.IsDirectory();
    info->recordSector = sector;
    info->recordNumber = header.recordNumber ? static_cast<int64_t>(*header.recordNumber) : -1;
    const MftLocation location = group ? group->mft.Location(v.start, v.sectorsPerCluster) : MftLocation{};
    set.SetExtensions(CollectExtensionRecordsAfterFixups(set.BaseRecord(), static_cast<int64_t>(sector), location, device));
    int64_t parent = -1;
    info->properties = MakeNTFSFileProperties(static_cast<int64_t>(sector), set, v.sectorsPerCluster, &parent);
    if (!info->properties) return true;
    info->parent = parent;
    (group ? group->infos : tables.ungrouped).push_back(std::move(info));
    return true;
}

// Reads the record sectors of `runs` in windows and keeps their records.
// False when the user cancelled.
bool ReadRecords(const std::vector<std::pair<uint64_t, uint64_t>>& runs, IStorageDev& device, const Volume& v,
                 Tables& tables, IDIRBuildCallback* callback) {
    uint64_t windows = 0;
    for (auto& [first, count] : runs) windows += (count + kWindow - 1) / kWindow;
    if (callback) callback->BeginStage(BuilderText(callback, kTextGetNtfsProperties).c_str(),
                                       static_cast<int>(std::min<uint64_t>(windows, INT32_MAX)));
    std::vector<uint8_t> buffer(SectorBytes(kWindow + kMaxRecordSectors - 1));
    for (auto& [runFirst, runCount] : runs) {
        for (uint64_t done = 0; done < runCount; done += kWindow) {
            const uint64_t first = runFirst + done;
            // Sectors past the window, so that the largest record that starts
            // in its last sector is whole.
            const uint64_t n = std::min<uint64_t>(kWindow, runCount - done);
            const uint64_t readCount = std::min<uint64_t>(n + kMaxRecordSectors - 1, v.end - first);
            if (!device.ReadSectors(buffer.data(), first, readCount)) {
                for (uint64_t i = 0; i < readCount; ++i)
                    if (!device.ReadSectors(buffer.data() + i * kSectorSize, first + i, 1))
                        std::fill_n(buffer.data() + i * kSectorSize, kSectorSize, 0);
            }
            for (uint64_t i = 0; i + kSectorsPerFileRecord <= readCount && i < n; ++i) {
                if (tables.InMirror(first + i)) continue;
                const uint64_t recordSectors = FileRecordSectors(ByteSpan(buffer.data() + i * kSectorSize, kSectorSize));
                if (i + recordSectors > readCount) continue;
                std::span<uint8_t> bytes(buffer.data() + i * kSectorSize, SectorBytes(recordSectors));
                // The record's other sectors start nothing.
                if (AddRecord(bytes, first + i, device, v, tables)) i += recordSectors - 1;
            }
            if (callback && callback->StepBy(1) == kCallbackCancel) return false;
        }
    }
    return true;
}

// Links each table's records as the volume had them, under a container:
// their folders, then each table's orphans and the ungrouped records as
// "LostFiles". Null when the user cancelled.
CFileNode* LinkRecords(Tables& tables, const Volume& v, IDIRBuildCallback* callback) {
    if (callback) callback->BeginStage(BuilderText(callback, kTextBuildingNtfsTree).c_str(),
                                       static_cast<int>(std::min<size_t>(tables.RecordCount(), INT32_MAX)));
    auto* container = new CFileNode;
    auto fail = [&] {
        FreeTree(container);
        return nullptr;
    };
    for (Group& g : tables.groups) {
        RecordInfoMultimap byParent;
        for (auto& info : g.infos) byParent.emplace(info->parent, info.get());
        if (!LinkByParent(container, byParent, g.mft, v.start, v.sectorsPerCluster, callback)) return fail();
        if (CFileNode* lost = DisposeOrphans(byParent, callback)) container->AppendChild(lost);
        if (Cancelled(callback)) return fail();
    }
    RecordInfoMultimap orphans;
    for (auto& info : tables.ungrouped) orphans.emplace(info->parent, info.get());
    if (CFileNode* lost = DisposeOrphans(orphans, callback)) container->AppendChild(lost);
    if (Cancelled(callback)) return fail();
    return container;
}

}  // namespace

CFileNode* CNTFSSearchController::BuildFileTree(const CSearchedPartitionInfo& partition, IStorageDev* device, int index,
                                                IDIRBuildCallback* callback) {
    if (!device || partition.fileSystemType != kFsNtfs || partition.sectorsPerCluster == 0) return nullptr;
    const auto* found = dynamic_cast<const CSearchedNTFSPartitionInfo*>(&partition);
    Volume v;
    v.start = partition.startSector;
    v.sectorsPerCluster = partition.sectorsPerCluster;
    v.end = partition.EndSector();
    v.clusters = partition.sectorCount / v.sectorsPerCluster;
    // A candidate placed by its $MFT carries the options of its scan.
    const bool placedByMft = found && found->mftRecordSector >= 0;
    v.groupByMft = placedByMft ? found->groupByMft != 0 : m_settings.groupByMft;
    v.mftOnly = placedByMft ? found->mftOnly != 0 : m_settings.mftOnly;

    Tables tables = FindTables(m_keptMftRecords, v);
    if (!ReadRecords(RecordRunsIn(m_keptRecordRuns, v), *device, v, tables, callback)) return nullptr;
    CFileNode* container = LinkRecords(tables, v, callback);
    if (!container) return nullptr;
    std::u16string label;
    if (placedByMft) {
        const auto table = m_keptLargeRecordTables.find(static_cast<uint64_t>(found->mftRecordSector));
        const auto recordSectors =
            table == m_keptLargeRecordTables.end() ? static_cast<uint32_t>(kSectorsPerFileRecord) : table->second;
        label = ReadNTFSVolumeLabel(static_cast<uint64_t>(found->mftRecordSector), *device, recordSectors);
    }
    CFileSystemNode* root = AssembleNTFSRoot(container, index, v.start, v.sectorsPerCluster, label);
    // The files found by signature in clusters no file of the tree holds.
    if (m_rawServices && m_rawFiles && v.clusters > 0 && root->GetFirstChild()) {
        std::vector<uint8_t> bitmap((v.clusters + 7) / 8, 0);
        MarkUsedClusters(root, bitmap, v.clusters, v.start, v.sectorsPerCluster);
        AttachRawFolder(*root, m_rawServices, m_rawFiles, device, bitmap, v.start, v.sectorsPerCluster, v.clusters,
                        callback);
    }
    if (!root->GetFirstChild()) {
        FreeTree(root);
        return nullptr;
    }
    root->RecountSelection();
    return root;
}

}  // namespace korvix
