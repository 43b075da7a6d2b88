// SPDX-License-Identifier: GPL-3.0-or-later
// The tree of a found NTFS volume, from the file records the scan saw inside
// it: records that a found $MFT of the volume holds are linked from the root
// directory as the volume had them; the rest become "LostFiles".
#include <algorithm>
#include <memory>
#include <string>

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

namespace korvix {
namespace {

constexpr uint64_t kWindow = 128;      // sectors read at once
constexpr uint64_t kMaxRecordSectors = kMaxFileRecordSize / kSectorSize;
constexpr size_t kMaxRootLabel = 64;

bool Cancelled(IDIRBuildCallback* callback) { return callback && callback->CheckCancel() == kCallbackCancel; }


// One $MFT of the volume and the records it holds.
struct Group {
    CMFTInfo mft;
    std::vector<std::unique_ptr<CCommonFileRecordInfo>> infos;
};

// Whether every run of `runs` lies inside a volume of `clusters` clusters.
bool RunsFit(const std::vector<NTFSRun>& runs, uint64_t clusters) {
    return std::all_of(runs.begin(), runs.end(), [clusters](const NTFSRun& r) {
        return r.lcn < 0 || (static_cast<uint64_t>(r.lcn) <= clusters && r.length <= clusters - static_cast<uint64_t>(r.lcn));
    });
}

}  // namespace

CFileNode* CNTFSSearchController::BuildFileTree(const CSearchedPartitionInfo& partition, IStorageDev* device, int index,
                                                IDIRBuildCallback* callback) {
    if (!device || partition.fileSystemType != kFsNtfs || partition.sectorsPerCluster == 0) return nullptr;
    const auto* found = dynamic_cast<const CSearchedNTFSPartitionInfo*>(&partition);
    const uint64_t P = partition.startSector;
    const uint32_t S = partition.sectorsPerCluster;
    const uint64_t end = partition.EndSector();
    const uint64_t clusters = partition.sectorCount / S;
    // A candidate placed by its $MFT carries the options of its scan.
    const bool placedByMft = found && found->mftRecordSector >= 0;
    const bool groupByMft = placedByMft ? found->groupByMft != 0 : m_settings.groupByMft;
    const bool mftOnly = placedByMft ? found->mftOnly != 0 : m_settings.mftOnly;

    // Every $MFT that lies where its own data run puts it in this volume.
    std::vector<Group> groups;
    // The sectors of those tables' $MFTMirr data: copies of records the
    // tables hold (as many as fill a cluster when clusters are large), which
    // would come back a second time as lost files.
    std::vector<std::pair<uint64_t, uint64_t>> mirrorAreas;  // first sector, end
    for (const FoundMft& mft : m_keptMftRecords) {
        const int64_t lcn = VcnToLcn(mft.runs, 0);
        if (lcn < 0 || mft.sector != P + static_cast<uint64_t>(lcn) * S || !RunsFit(mft.runs, clusters)) continue;
        Group group;
        group.mft.mftSector = static_cast<int64_t>(mft.sector);
        group.mft.runs = mft.runs;
        group.mft.clusterSizeEstimate = S;
        group.mft.sectorsPerRecord = mft.recordSectors;
        groups.push_back(std::move(group));
        if (!RunsFit(mft.mirrorRuns, clusters)) continue;
        for (const NTFSRun& run : mft.mirrorRuns)
            if (run.lcn >= 0)
                mirrorAreas.emplace_back(P + static_cast<uint64_t>(run.lcn) * S, P + (static_cast<uint64_t>(run.lcn) + run.length) * S);
    }
    const auto inMirror = [&mirrorAreas](uint64_t sector) {
        return std::any_of(mirrorAreas.begin(), mirrorAreas.end(),
                           [sector](const auto& area) { return sector >= area.first && sector < area.second; });
    };
    std::vector<std::unique_ptr<CCommonFileRecordInfo>> ungrouped;

    // Read the runs of record sectors inside the volume in windows.
    std::vector<std::pair<uint64_t, uint64_t>> runs;  // first, count
    uint64_t windows = 0;
    for (auto it = m_keptRecordRuns.upper_bound(P); it != m_keptRecordRuns.begin();) {
        --it;  // the run that may reach into the volume from before its start
        if (it->first + it->second > P) runs.emplace_back(std::max(it->first, P), it->first + it->second - std::max(it->first, P));
        break;
    }
    for (auto it = m_keptRecordRuns.upper_bound(P); it != m_keptRecordRuns.end() && it->first < end; ++it)
        runs.emplace_back(it->first, std::min(it->second, end - it->first));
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
            const uint64_t readCount = std::min<uint64_t>(n + kMaxRecordSectors - 1, end - first);
            if (!device->ReadSectors(buffer.data(), first, readCount)) {
                for (uint64_t i = 0; i < readCount; ++i)
                    if (!device->ReadSectors(buffer.data() + i * kSectorSize, first + i, 1))
                        std::fill_n(buffer.data() + i * kSectorSize, kSectorSize, 0);
            }
            for (uint64_t i = 0; i + kSectorsPerFileRecord <= readCount && i < n; ++i) {
                const uint64_t sector = first + i;
                if (inMirror(sector)) continue;
                const uint64_t recordSectors = FileRecordSectors(ByteSpan(buffer.data() + i * kSectorSize, kSectorSize));
                if (i + recordSectors > readCount) continue;
                std::span<uint8_t> bytes(buffer.data() + i * kSectorSize, SectorBytes(recordSectors));
                Group* group = nullptr;
                if (groupByMft) {
                    const auto lcn = static_cast<int64_t>((sector - P) / S);
                    for (Group& g : groups)
                        if (LcnToVcn(g.mft.runs, lcn) >= 0) {
                            group = &g;
                            break;
                        }
                }
                if (mftOnly && !group) continue;
                CNTFSRecordSet set(bytes, static_cast<int64_t>(sector), device, {});
                if (!set.IsValid()) continue;
                const FileRecordHeader header = set.BaseHeader();
                i += recordSectors - 1;  // the record's other sectors start nothing
                if (header.IsExtension() || IsHiddenSystemFileAfterFixups(set.BaseRecord())) continue;
                auto info = std::make_unique<CCommonFileRecordInfo>();
                info->isDirectory = header.IsDirectory();
                info->recordSector = sector;
                info->recordNumber = header.recordNumber ? static_cast<int64_t>(*header.recordNumber) : -1;
                const MftLocation location = group ? group->mft.Location(P, S) : MftLocation{};
                set.SetExtensions(CollectExtensionRecordsAfterFixups(set.BaseRecord(), static_cast<int64_t>(sector), location, *device));
                int64_t parent = -1;
                info->properties = MakeNTFSFileProperties(static_cast<int64_t>(sector), set, S, &parent);
                if (!info->properties) continue;
                info->parent = parent;
                (group ? group->infos : ungrouped).push_back(std::move(info));
            }
            if (callback && callback->StepBy(1) == kCallbackCancel) return nullptr;
        }
    }

    size_t total = ungrouped.size();
    for (const Group& g : groups) total += g.infos.size();
    if (callback) callback->BeginStage(BuilderText(callback, kTextBuildingNtfsTree).c_str(),
                                       static_cast<int>(std::min<size_t>(total, INT32_MAX)));
    auto* container = new CFileNode;
    auto fail = [&] {
        FreeTree(container);
        return nullptr;
    };
    for (Group& g : groups) {
        RecordInfoMultimap byParent;
        for (auto& info : g.infos) byParent.emplace(info->parent, info.get());
        if (!LinkByParent(container, byParent, g.mft, P, S, callback)) return fail();
        if (CFileNode* lost = DisposeOrphans(byParent, callback)) container->AppendChild(lost);
        if (Cancelled(callback)) return fail();
    }
    RecordInfoMultimap orphans;
    for (auto& info : ungrouped) orphans.emplace(info->parent, info.get());
    if (CFileNode* lost = DisposeOrphans(orphans, callback)) container->AppendChild(lost);
    if (Cancelled(callback)) return fail();

    auto* root = new CFileSystemNode;
    root->SetProperties(new CNTFSFileProperties(
        [&] {
            const std::string name = std::to_string(index + 1) + " NTFS";
            return std::u16string(name.begin(), name.end());
        }(),
        kAttrDirectory, 0));
    root->SetVolumeLayout(P, static_cast<int>(S));
    root->SetFileSystemType(kFsNtfs);
    if (found && found->mftRecordSector >= 0) {
        const auto table = m_keptLargeRecordTables.find(static_cast<uint64_t>(found->mftRecordSector));
        const auto recordSectors =
            table == m_keptLargeRecordTables.end() ? static_cast<uint32_t>(kSectorsPerFileRecord) : table->second;
        const std::u16string label = ReadNTFSVolumeLabel(static_cast<uint64_t>(found->mftRecordSector), *device, recordSectors);
        if (!label.empty() && label.size() <= kMaxRootLabel) root->SetVolumeLabel(label);
    }
    while (CFileNode* child = container->GetFirstChild()) {
        container->RemoveChild(child);
        root->AppendChild(child);
    }
    FreeTree(container);
    for (CFileNode* node : CollectNodes(root)) node->SetBuildContext(nullptr);

    // The files found by signature in clusters no file of the tree holds.
    if (m_rawServices && m_rawFiles && clusters > 0 && root->GetFirstChild()) {
        std::vector<uint8_t> bitmap((clusters + 7) / 8, 0);
        MarkUsedClusters(root, bitmap, clusters, P, S);
        const CClusterUseBitMap used(bitmap, P, S, clusters);
        if (CFileSystemNode* raw = m_rawServices->BuildRawTree(device, *m_rawFiles, &used, callback))
            root->AppendChild(raw);
    }
    if (!root->GetFirstChild()) {
        FreeTree(root);
        return nullptr;
    }
    root->RecountSelection();
    return root;
}

}  // namespace korvix
