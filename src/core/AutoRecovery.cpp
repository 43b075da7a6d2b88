// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/AutoRecovery.h"

#include "core/ScanStateFile.h"

#include <algorithm>
#include <set>
#include <string>

#include "core/LostPartitionScan.h"
#include "core/VolumeTree.h"
#include "storage/DiskDev.h"

namespace korvix::core {
namespace {

// Found partitions that are not suggested, tried under the volumes taken:
// at most so many, of at least this rank.
constexpr size_t kMaxOverlappedVolumes = 8;
constexpr double kMinOverlappedRank = 0.5;

bool UserCancelled(IDIRBuildCallback& progress) { return progress.CheckCancel() == kCallbackCancel; }

bool HasFiles(const FileSystemTreePtr& tree) { return tree && tree->GetFirstChild(); }

using FileKeys = std::set<std::pair<std::u16string, uint64_t>>;  // name, size

// Calls `visit(properties)` for every file below `top` that its volume's own
// structures list: not the files found by signature, not second versions.
template <typename Visit>
void ForEachListedFile(const CFileNode* top, Visit&& visit) {
    std::vector<const CFileNode*> stack{top};
    while (!stack.empty()) {
        const CFileNode* node = stack.back();
        stack.pop_back();
        for (const CFileNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
            if (c->GetFileSystemType() == kFsRaw) continue;
            const IFileProperties* p = c->GetProperties();
            if (c->GetFirstChild() || !p || p->IsDirectory()) {
                stack.push_back(c);
                continue;
            }
            const std::u16string_view name = p->GetName();
            if (name.find(u"#2") == std::u16string_view::npos) visit(*p);
        }
    }
}

// Whether `tree` lists a file (by name and size) that none of `keys` is.
bool HoldsOtherFiles(const CFileNode* tree, const FileKeys& keys) {
    bool other = false;
    ForEachListedFile(tree, [&](const IFileProperties& p) {
        other = other || !keys.count({std::u16string(p.GetName()), p.GetSize()});
    });
    return other;
}

}  // namespace

JobStatus FindVolumesToRecover(const std::string& device, const ScanRange& range, const ScanSettings& settings,
                               IIntelligentSearchCallback& scanProgress, IDIRBuildCallback& progress,
                               const MessagePump& pump, AutoVolumes& out, std::string& error, bool fullScan,
                               const std::string& stateFile, uint32_t sectorSize, const std::string& mapPath) {
    const auto cancelled = [&error] {
        error = kCancelledMessage;
        return JobStatus::Cancelled;
    };
    const std::vector<std::string> maps = mapPath.empty() ? std::vector<std::string>{} : std::vector{mapPath};
    if (!OpenDeviceSet({device}, out.set, error, true, sectorSize, maps)) return JobStatus::Failed;
    CDiskDev& disk = *out.set.devices[0].disk;
    // Disk ranges [start, end) of the volumes taken, so that a later stage
    // adds only volumes elsewhere.
    std::vector<std::pair<uint64_t, uint64_t>> taken;
    const auto isFree = [&taken](uint64_t start, uint64_t sectors) {
        const uint64_t end = sectors > UINT64_MAX - start ? UINT64_MAX : start + sectors;
        for (auto [s, e] : taken)
            if (start < e && s < end) return false;
        return true;
    };
    // Table partitions whose volume could not be read: the later stages look for them.
    std::vector<std::pair<uint64_t, uint64_t>> unread;

    // 1. The partitions the table lists, where a file system with files stands.
    for (const ListedPartition& p : out.set.partitions) {
        VolumeRequest request{&disk, p.record.startSector, p.record.sectorCount, &progress, pump, settings};
        VolumeTreeResult built = BuildVolumeTree(request);
        if (built.status == TreeBuildStatus::Cancelled || UserCancelled(progress)) return cancelled();
        if (built.status == TreeBuildStatus::Built && HasFiles(built.tree)) {
            out.volumes.push_back({&disk, std::move(built.tree), AutoVolumes::Origin::Table});
            taken.emplace_back(p.record.startSector, p.record.startSector + p.record.sectorCount);
            out.origin = AutoVolumes::Origin::Table;
        } else {
            unread.emplace_back(p.record.startSector, p.record.sectorCount);
        }
    }
    if (out.volumes.empty() || !unread.empty()) {

        // 2. Partitions the table lost, found by their boot sectors.
        QuickSearchResult quick = SearchLostPartitions(disk, progress, pump);
        if (quick.cancelled || UserCancelled(progress)) return cancelled();
        for (const LostPartitionRecord& record : quick.lost) {
            if (!isFree(record.startSector, record.sectorCount)) continue;
            FileSystemTreePtr tree = BuildLostTree(record, settings, &progress, pump);
            if (UserCancelled(progress)) return cancelled();
            if (!HasFiles(tree)) continue;
            out.windows.push_back(record.device);
            out.volumes.push_back({record.device.get(), std::move(tree), AutoVolumes::Origin::Lost});
            taken.emplace_back(record.startSector, record.startSector + record.sectorCount);
            out.origin = AutoVolumes::Origin::Lost;
        }
    }
    if (!fullScan) return JobStatus::Done;

    // 3. Whatever the full scan rebuilds: the suggested partitions elsewhere
    // on the disk, and those under a volume taken before that list files no
    // volume taken lists (by name and size).
    FileKeys known;
    for (const AutoVolumes::Volume& v : out.volumes)
        ForEachListedFile(v.tree.get(), [&](const IFileProperties& p) { known.insert({std::u16string(p.GetName()), p.GetSize()}); });
    out.fullScan = std::make_unique<FullScanSession>(disk, settings);
    if (!stateFile.empty()) {
        out.fullScan->SetStateFile(stateFile);
        auto [model, serial] = DiskModelAndSerial(out.set.devices[0].path);
        out.fullScan->SetDeviceNames(std::move(model), std::move(serial));
    }
    if (!out.fullScan->Run(scanProgress, pump, range)) {
        error = out.fullScan->Error();
        return JobStatus::Failed;
    }
    if (out.fullScan->WasCancelled()) return cancelled();
    // After the suggested ones, the best placed of the others: a volume
    // formatted over by another one at the same place (with another cluster
    // size) is never suggested, as it overlaps the newer one.
    std::vector<size_t> positions = out.fullScan->Suggested();
    const auto& found = out.fullScan->Partitions();
    size_t others = 0;
    for (size_t i = 0; i < found.size() && others < kMaxOverlappedVolumes; ++i) {
        if (found[i]->suggested || found[i]->rank < kMinOverlappedRank) continue;
        positions.push_back(i);
        ++others;
    }
    for (size_t position : positions) {
        const CSearchedPartitionInfo& p = *found[position];
        const bool suggested = p.suggested != 0;
        // One tree per volume, so that each lands in a folder of its own.
        const size_t one[] = {position};
        FoundTrees built = out.fullScan->BuildTrees(one, progress, pump);
        if (built.status == JobStatus::Cancelled) return cancelled();
        FileSystemTreePtr& root = built.tree;
        CFileNode* volume = root ? root->GetFirstChild() : nullptr;
        if (!volume || volume->IsFileSystemNode() != 1) continue;
        root->RemoveChild(volume);  // the volume node, detached from the scan's root
        FileSystemTreePtr tree(static_cast<CFileSystemNode*>(volume));
        tree->RecountSelection();
        if (!HasFiles(tree)) continue;
        if ((!suggested || !isFree(p.startSector, p.sectorCount)) && !HoldsOtherFiles(tree.get(), known)) continue;
        ForEachListedFile(tree.get(), [&](const IFileProperties& f) { known.insert({std::u16string(f.GetName()), f.GetSize()}); });
        out.volumes.push_back({&disk, std::move(tree), AutoVolumes::Origin::FullScan});
        taken.emplace_back(p.startSector, p.EndSector());
        out.origin = AutoVolumes::Origin::FullScan;
    }
    if (!out.volumes.empty()) return JobStatus::Done;

    // 4. No volume with files: what the signature search found.
    FoundTrees raw = out.fullScan->BuildRawTree(progress, pump);
    if (raw.status == JobStatus::Cancelled) return cancelled();
    if (raw.status == JobStatus::Done) {
        out.volumes.push_back({&disk, std::move(raw.tree), AutoVolumes::Origin::Raw});
        out.origin = AutoVolumes::Origin::Raw;
    }
    return JobStatus::Done;
}

}  // namespace korvix::core
