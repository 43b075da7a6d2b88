// SPDX-License-Identifier: GPL-3.0-or-later
// The tree of a found NTFS volume, from the file records the scan saw inside
// it: records that a found $MFT of the volume holds are linked from the root
// directory as the volume had them; the rest become "LostFiles".
#include <algorithm>
#include <bit>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fs/ntfs/ClusterUseBitMap.h"
#include "fs/ntfs/CommonFileRecordInfo.h"
#include "fs/ntfs/ExtensionRecords.h"
#include "fs/ntfs/FileRecord.h"
#include "fs/ntfs/FileRecordView.h"
#include "fs/ntfs/MFTInfo.h"
#include "fs/ntfs/NTFSLayout.h"
#include "fs/ntfs/NTFSRecordSet.h"
#include "fs/ntfs/NTFSTreeBuilder.h"
#include "fs/ntfs/SystemFiles.h"
#include "fs/ntfs/VolumeBitmap.h"
#include "fs/ntfs/VolumeLabel.h"
#include "fs/tree/BuilderTexts.h"
#include "fs/tree/StoredFileProperties.h"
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
    uint64_t initializedBytes = UINT64_MAX;  // of the table: records past them are not the volume's
    // Whether its record 0 was found where it lies; else it is known from the
    // copy in its $MFTMirr, and another volume's $MFT may lie over its start.
    bool inPlace = true;
    std::vector<std::unique_ptr<CCommonFileRecordInfo>> infos;
};

// Sectors that hold another volume's records: first, end; and whether that
// table's record 0 lies in place (such a table is newer than one known only
// from its mirror: it was written over it).
struct ForeignArea {
    uint64_t first = 0;
    uint64_t end = 0;
    bool inPlace = true;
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
    // The sectors of the tables of the other volumes the scan placed, sorted
    // and merged: all of them, and those whose record 0 lies in place.
    std::vector<std::pair<uint64_t, uint64_t>> foreign, foreignInPlace;

    void SetForeign(const std::vector<ForeignArea>& areas) {
        for (const ForeignArea& a : areas) {
            foreign.emplace_back(a.first, a.end);
            if (a.inPlace) foreignInPlace.emplace_back(a.first, a.end);
        }
        Merge(foreign);
        Merge(foreignInPlace);
    }
    // Whether the record at `sector` belongs to another volume's table. A
    // table of this volume known only from its mirror yields to one in place.
    [[nodiscard]] bool IsForeign(uint64_t sector, const Group* group) const {
        if (!group) return Holds(foreign, sector);
        return !group->inPlace && Holds(foreignInPlace, sector);
    }

    static void Merge(std::vector<std::pair<uint64_t, uint64_t>>& areas) {
        std::sort(areas.begin(), areas.end());
        std::vector<std::pair<uint64_t, uint64_t>> merged;
        for (const auto& a : areas) {
            if (!merged.empty() && a.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, a.second);
            else
                merged.push_back(a);
        }
        areas = std::move(merged);
    }
    static bool Holds(const std::vector<std::pair<uint64_t, uint64_t>>& areas, uint64_t sector) {
        auto it = std::upper_bound(areas.begin(), areas.end(), std::pair<uint64_t, uint64_t>{sector, UINT64_MAX});
        return it != areas.begin() && sector < std::prev(it)->second;
    }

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

// Every $MFT that lies where its own data run puts it in the volume, and
// those known only from the copy of record 0 in the volume's $MFTMirr.
Tables FindTables(const std::vector<CNTFSSearchController::FoundMft>& found, const Volume& v) {
    const uint64_t P = v.start;
    const uint32_t S = v.sectorsPerCluster;
    Tables tables;
    const auto add = [&](const CNTFSSearchController::FoundMft& mft, uint64_t tableSector, bool inPlace) {
        Group group;
        group.mft.mftSector = static_cast<int64_t>(tableSector);
        group.mft.runs = mft.runs;
        group.mft.clusterSizeEstimate = S;
        group.mft.sectorsPerRecord = mft.recordSectors;
        group.initializedBytes = mft.initializedBytes;
        group.inPlace = inPlace;
        tables.groups.push_back(std::move(group));
        if (!RunsFit(mft.mirrorRuns, v.clusters)) return;
        for (const NTFSRun& run : mft.mirrorRuns)
            if (run.lcn >= 0)
                tables.mirrorAreas.emplace_back(P + static_cast<uint64_t>(run.lcn) * S,
                                                P + (static_cast<uint64_t>(run.lcn) + run.length) * S);
    };
    for (const CNTFSSearchController::FoundMft& mft : found) {
        const int64_t lcn = VcnToLcn(mft.runs, 0);
        if (lcn < 0 || mft.sector != P + static_cast<uint64_t>(lcn) * S || !RunsFit(mft.runs, v.clusters)) continue;
        add(mft, mft.sector, true);
    }
    for (const CNTFSSearchController::FoundMft& mft : found) {
        const int64_t lcn = VcnToLcn(mft.runs, 0);
        const int64_t mirrorLcn = VcnToLcn(mft.mirrorRuns, 0);
        if (lcn < 0 || mirrorLcn < 0 || static_cast<uint64_t>(mirrorLcn) > v.clusters ||
            mft.sector != P + static_cast<uint64_t>(mirrorLcn) * S || !RunsFit(mft.runs, v.clusters))
            continue;
        const uint64_t tableSector = P + static_cast<uint64_t>(lcn) * S;
        const bool known = std::any_of(tables.groups.begin(), tables.groups.end(),
                                       [&](const Group& g) { return g.mft.mftSector == static_cast<int64_t>(tableSector); });
        if (!known) add(mft, tableSector, false);
    }
    return tables;
}

// The sectors of `groups`' tables that their volume wrote, at most `limit` areas.
void AppendTableAreas(const std::vector<Group>& groups, uint64_t P, uint32_t S, size_t limit,
                      std::vector<ForeignArea>& areas) {
    for (const Group& g : groups) {
        uint64_t left = g.initializedBytes / kSectorSize + (g.initializedBytes % kSectorSize ? 1 : 0);
        for (const NTFSRun& run : g.mft.runs) {
            if (left == 0 || areas.size() >= limit) break;
            const uint64_t sectors = std::min(run.length > left / S ? left : run.length * S, left);
            left -= sectors;
            if (run.lcn >= 0) {
                const uint64_t first = P + static_cast<uint64_t>(run.lcn) * S;
                areas.push_back({first, first + sectors, g.inPlace});
            }
        }
    }
}

// Where the tables of the other volumes that the scan placed, and that
// overlap `v`, hold their records.
std::vector<ForeignArea> ForeignAreas(const std::vector<CNTFSSearchController::FoundMft>& found,
                                      const std::vector<CNTFSSearchController::TableVolume>& volumes, const Volume& v) {
    constexpr size_t kMaxAreas = 4096;
    std::vector<ForeignArea> areas;
    for (const CNTFSSearchController::TableVolume& other : volumes) {
        if (other.sectorsPerCluster == 0 || other.clusters > UINT64_MAX / other.sectorsPerCluster) continue;
        if (other.start == v.start && other.sectorsPerCluster == v.sectorsPerCluster) continue;
        const uint64_t end = other.start + other.clusters * other.sectorsPerCluster;
        if (end <= v.start || other.start >= v.end) continue;
        Volume o;
        o.start = other.start;
        o.sectorsPerCluster = other.sectorsPerCluster;
        o.end = end;
        o.clusters = other.clusters;
        AppendTableAreas(FindTables(found, o).groups, o.start, o.sectorsPerCluster, kMaxAreas, areas);
    }
    return areas;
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
        const uint64_t offset = sector - v.start;
        const auto lcn = static_cast<int64_t>(offset / v.sectorsPerCluster);
        for (Group& g : tables.groups) {
            const int64_t vcn = LcnToVcn(g.mft.runs, lcn);
            // Past the bytes its volume wrote, the table holds what lay there before.
            if (vcn >= 0 && SectorBytes(static_cast<uint64_t>(vcn) * v.sectorsPerCluster + offset % v.sectorsPerCluster) <
                                g.initializedBytes) {
                group = &g;
                break;
            }
        }
    }
    if (v.mftOnly && !group) return false;
    CNTFSRecordSet set(bytes, static_cast<int64_t>(sector), &device, {});
    if (!set.IsValid()) return false;
    // Another volume's record, or one whose clusters are not this volume's:
    // read with this volume's layout its data would be other bytes.
    if (tables.IsForeign(sector, group) || !FitsClusterSize(set.BaseRecord(), v.sectorsPerCluster)) return true;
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

// Marks kStateOverwritten on every file below `root` (of the volume `v`)
// whose clusters the newer volume at `newerStart` (clusters of `newerS`
// sectors, `bitmap` its $Bitmap) uses. Clusters the bitmap does not cover
// count as used.
void MarkOverwritten(CFileNode* root, const Volume& v, uint64_t newerStart, uint32_t newerS, uint64_t newerClusters,
                     std::span<const uint8_t> bitmap) {
    const uint64_t covered = std::min<uint64_t>(newerClusters, bitmap.size() * 8ull);
    const uint64_t newerEnd = newerStart + newerClusters * newerS;
    // Used clusters before each 64-cluster word: any cluster range is one look-up.
    std::vector<uint64_t> before((covered + 63) / 64 + 1, 0);
    for (uint64_t w = 0; w + 1 < before.size(); ++w) {
        uint64_t word = 0;
        for (uint64_t b = 0; b < 8 && w * 8 + b < bitmap.size(); ++b) word |= uint64_t{bitmap[w * 8 + b]} << (8 * b);
        before[w + 1] = before[w] + static_cast<uint64_t>(std::popcount(word));
    }
    const auto usedBefore = [&](uint64_t c) {  // used clusters of [0, c), c <= covered
        uint64_t n = before[c / 64];
        for (uint64_t i = c / 64 * 64; i < c; ++i) n += bitmap[i / 8] >> (i % 8) & 1;
        return n;
    };
    const auto anyUsed = [&](uint64_t first, uint64_t end) {  // sectors [first, end) inside the newer volume
        const uint64_t c0 = (first - newerStart) / newerS, c1 = (end - 1 - newerStart) / newerS + 1;
        return c1 > covered || usedBefore(c1) != usedBefore(c0);
    };
    for (CFileNode* node : CollectNodes(root)) {
        auto* props = dynamic_cast<CStoredFileProperties*>(node->GetProperties());
        IDataRunList* runs = props ? props->GetDataRunList() : nullptr;
        if (!runs || props->IsDirectory() || runs->IsResident()) continue;
        // Only the clusters that hold the file's bytes.
        uint64_t left = (props->GetSize() + SectorBytes(v.sectorsPerCluster) - 1) / SectorBytes(v.sectorsPerCluster);
        bool hit = false;
        for (const DataRun& run : runs->Runs()) {
            if (left == 0 || hit) break;
            const uint64_t count = std::min(run.count, left);
            left -= count;
            if (run.start < 0 || static_cast<uint64_t>(run.start) >= v.clusters) continue;
            const uint64_t first = v.start + static_cast<uint64_t>(run.start) * v.sectorsPerCluster;
            const uint64_t end = first + std::min(count, v.clusters - static_cast<uint64_t>(run.start)) * v.sectorsPerCluster;
            const uint64_t from = std::max(first, newerStart), to = std::min(end, newerEnd);
            hit = from < to && anyUsed(from, to);
        }
        if (hit) props->AddState(kStateOverwritten);
    }
}

// When `tables` of `v` are known only from their mirror, another volume was
// written over `v`: its files whose clusters the newer volumes (those with a
// table in place over `v`'s) use are marked.
void MarkFilesOverwrittenByNewerVolumes(CFileNode* root, const Volume& v, const Tables& tables,
                                        const std::vector<CNTFSSearchController::FoundMft>& found,
                                        const std::vector<CNTFSSearchController::TableVolume>& volumes,
                                        IStorageDev& device) {
    std::vector<uint64_t> ownTables;  // sectors of record 0 of v's tables that were written over
    for (const Group& g : tables.groups)
        if (!g.inPlace) ownTables.push_back(static_cast<uint64_t>(g.mft.mftSector));
    if (ownTables.empty()) return;
    constexpr size_t kMaxNewer = 8;
    size_t newer = 0;
    for (const CNTFSSearchController::TableVolume& other : volumes) {
        if (newer >= kMaxNewer) break;
        if (other.sectorsPerCluster == 0 || other.clusters > UINT64_MAX / other.sectorsPerCluster) continue;
        if (other.start == v.start && other.sectorsPerCluster == v.sectorsPerCluster) continue;
        Volume o;
        o.start = other.start;
        o.sectorsPerCluster = other.sectorsPerCluster;
        o.clusters = other.clusters;
        o.end = other.start + other.clusters * other.sectorsPerCluster;
        if (o.end <= v.start || o.start >= v.end) continue;
        const Tables theirs = FindTables(found, o);
        std::vector<ForeignArea> areas;
        AppendTableAreas(theirs.groups, o.start, o.sectorsPerCluster, 64, areas);
        const bool over = std::any_of(areas.begin(), areas.end(), [&](const ForeignArea& a) {
            return a.inPlace && std::any_of(ownTables.begin(), ownTables.end(),
                                            [&](uint64_t s) { return s >= a.first && s < a.end; });
        });
        if (!over) continue;
        for (const Group& g : theirs.groups) {
            if (!g.inPlace) continue;
            ++newer;
            // Without its $Bitmap every cluster of the newer volume may be taken.
            const std::vector<uint8_t> bitmap = ReadVolumeBitmap(g.mft, o.start, o.sectorsPerCluster, o.clusters, device);
            MarkOverwritten(root, v, o.start, o.sectorsPerCluster, o.clusters, bitmap);
            break;
        }
    }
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
    tables.SetForeign(ForeignAreas(m_keptMftRecords, m_keptTableVolumes, v));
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
    MarkFilesOverwrittenByNewerVolumes(root, v, tables, m_keptMftRecords, m_keptTableVolumes, *device);
    // The volume's own $Bitmap, from a table found where it lies (one known
    // only from its mirror may sit under a newer volume's data).
    for (const Group& g : tables.groups) {
        if (!g.inPlace) continue;
        root->SetClusterAllocation(ReadVolumeBitmap(g.mft, v.start, v.sectorsPerCluster, v.clusters, *device), v.clusters);
        break;
    }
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
