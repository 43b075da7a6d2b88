// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/ntfs/NTFSTreeBuilder.h"

#include <algorithm>
#include <deque>
#include <string>

#include "diag/Log.h"
#include "fs/ntfs/ClusterReader.h"
#include "fs/ntfs/NTFSBootSector.h"
#include "fs/ntfs/NTFSLayout.h"
#include "fs/ntfs/SystemFiles.h"
#include "fs/ntfs/VolumeBitmap.h"
#include "fs/ntfs/VolumeLabel.h"
#include "fs/tree/BuilderTexts.h"
#include "fs/tree/TreeOps.h"

namespace korvix {
namespace {

// Sectors read and handed to ProcessRecordBatch at a time; the reading stage measures its progress
// in these batches, so its length is the total sector count divided by 128.
constexpr uint64_t kBatchSectors = 128;
// Labels longer than this many code units are left off the root node, not cut.
constexpr size_t kMaxRootLabel = 64;
// Orphan directories with lower numbers are metadata places, not folders.
constexpr int64_t kFirstUserRecord = 24;

// A null callback never cancels; only the kCallbackCancel answer of CheckCancel counts.
bool Cancelled(IDIRBuildCallback* callback) { return callback && callback->CheckCancel() == kCallbackCancel; }


// Widens each char to one UTF-16 code unit, which is right only for ASCII text such as "#Dir3" or
// "1 NTFS".
std::u16string AsciiToUtf16(const std::string& s) { return {s.begin(), s.end()}; }

// The node keeps the info as its build context and takes over the properties; release leaves
// info->properties null, and both callers skip infos whose properties are null.
CFileNode* MakeNode(CCommonFileRecordInfo* info) {
    auto* node = new CFileNode;
    node->SetBuildContext(info);
    node->SetProperties(info->properties.release());
    return node;
}

// Valid only while the build state lives; AssembleNTFSRoot sets every context to null.
const CCommonFileRecordInfo* InfoOf(const CFileNode* node) {
    return static_cast<const CCommonFileRecordInfo*>(node->GetBuildContext());
}

// The record number of a linked node; from its sector when the info lacks it.
int64_t NodeRecordNumber(const CCommonFileRecordInfo& info, const CMFTInfo& mft, uint64_t P, uint32_t S) {
    // A stored number wins. Otherwise the sector is turned back into a record number: rel / S is
    // the volume cluster, LcnToVcn finds its cluster within the $MFT, and rel % S is the sector
    // inside it. Example: P=2048, S=8, sector 10050 gives rel 8002, cluster 1000, offset 2; if
    // cluster 1000 is $MFT cluster 10, the $MFT sector is 82 and, with 2 sectors per record, the
    // record is 41.
    if (info.recordNumber >= 0) return info.recordNumber;
    // A sector before the volume start or a zero cluster size yields no number.
    if (info.recordSector < P || S == 0) return -1;
    const uint64_t rel = info.recordSector - P;
    const int64_t vcn = LcnToVcn(mft.runs, static_cast<int64_t>(rel / S));
    if (vcn < 0) return -1;
    const uint64_t index = static_cast<uint64_t>(vcn) * S + rel % S;
    // A sector that is not the first of a record (83 in the example above) yields no number.
    if (mft.sectorsPerRecord == 0 || index % mft.sectorsPerRecord != 0) return -1;
    return static_cast<int64_t>(index / mft.sectorsPerRecord);
}

// True when candidate is node itself or one of its ancestors; hanging candidate under node would
// then make a loop.
bool IsAncestorOrSelf(const CFileNode* candidate, const CFileNode* node) {
    for (const CFileNode* n = node; n; n = n->GetParent())
        if (n == candidate) return true;
    return false;
}

// Reads `count` sectors; sectors that cannot be read are zero, which no record test passes.
void ReadOrZero(IStorageDev& device, uint8_t* buffer, uint64_t first, uint64_t count) {
    // One read for the whole range comes first; only when it fails is each sector read alone, so
    // one bad sector costs only itself and not the batch.
    if (device.ReadSectors(buffer, first, count)) return;
    LogWarningA("NTFS: $MFT sectors %llu..%llu cannot be read in one piece", static_cast<unsigned long long>(first),
         static_cast<unsigned long long>(first + count - 1));
    for (uint64_t i = 0; i < count; ++i)
        if (!device.ReadSectors(buffer + i * kSectorSize, first + i, 1)) std::fill_n(buffer + i * kSectorSize, kSectorSize, 0);
}

// Reads the whole $MFT in batches; false when cancelled.
bool ReadAllRecords(IStorageDev& device, uint64_t P, uint32_t S, NTFSBuildState& state, IDIRBuildCallback* callback) {
    // Clusters of all $MFT runs times sectors per cluster; the stage length is that count in
    // batches, capped to fit an int.
    const uint64_t totalSectors = SumRunLengths(state.mft.runs) * S;
    if (callback) callback->BeginStage(BuilderText(callback, kTextReadingNtfsMeta).c_str(),
                                       static_cast<int>(std::min<uint64_t>(totalSectors / kBatchSectors, INT32_MAX)));
    // numbers[i] holds the device sector that buffer slot i came from, since one batch may join
    // the end of one run and the start of the next.
    std::vector<uint8_t> buffer(kBatchSectors * kSectorSize);
    std::vector<uint64_t> numbers(kBatchSectors);
    uint64_t filled = 0, firstIndex = 0;
    // Hands the filled part of the batch to ProcessRecordBatch; firstIndex counts $MFT sectors in
    // table order across batches, which is how each record learns its number. Then it resets the
    // fill, reports progress and gives false once the callback has cancelled.
    auto flush = [&]() {
        ProcessRecordBatch(std::span(buffer).first(filled * kSectorSize), state.mft.sectorsPerRecord, firstIndex, S, P,
                           std::span(numbers).first(filled), device, state);
        firstIndex += filled;
        filled = 0;
        if (!callback) return true;
        callback->SetPosition(static_cast<int>(std::min<uint64_t>(firstIndex / kBatchSectors, INT32_MAX)));
        return !Cancelled(callback);
    };
    // Past its initialized bytes the table holds what lay there before (a
    // volume formatted over keeps the old records): not this volume's.
    const uint64_t init = state.mft.initializedBytes;
    // The initialized size rounded up to whole sectors: 2 sectors and 1 byte leave 3 to read.
    uint64_t left = init / kSectorSize + (init % kSectorSize ? 1 : 0);
    for (const NTFSRun& run : state.mft.runs) {
        // A run whose start maps to no sector ends the reading, as does having nothing left.
        const int64_t runStart = ClusterToSector(P, S, run.lcn);
        if (runStart < 0 || left == 0) break;  // cut runs were removed when the $MFT was read
        // The sectors of this run that lie inside the initialized part; the test before the
        // multiplication keeps run.length * S from overflowing for long runs. Example with S=8 and
        // left=20: a 5-cluster run gives 20, a 2-cluster run gives 16.
        const uint64_t runSectors = std::min(run.length > left / S ? left : run.length * S, left);
        left -= runSectors;
        for (uint64_t done = 0; done < runSectors;) {
            // Fills the batch up to its end or up to the end of the run, whichever comes first.
            const uint64_t n = std::min(kBatchSectors - filled, runSectors - done);
            const uint64_t first = static_cast<uint64_t>(runStart) + done;
            ReadOrZero(device, buffer.data() + filled * kSectorSize, first, n);
            for (uint64_t i = 0; i < n; ++i) numbers[filled + i] = first + i;
            filled += n;
            done += n;
            // A full batch is processed at once; a cancel stops the reading.
            if (filled == kBatchSectors && !flush()) return false;
        }
    }
    // The last, partly filled batch, if there is one.
    return filled == 0 || flush();
}

// Hidden and system, with a name of the metadata table among the names of
// its base and extension records.
bool IsHiddenSystemRecordSet(CNTFSRecordSet& set) {
    // Needs a $STANDARD_INFORMATION whose attributes have both bits of 0x06 set; one of them alone
    // is not enough.
    const auto si = set.FindAttribute(kAttrTypeStandardInformation, 0);
    const auto info = si ? ParseStandardInformation(si->attribute) : std::nullopt;
    if (!info || (info->fileAttributes & 0x06) != 0x06) return false;
    // Names from every record of the set are compared, so names held in extension records count
    // too.
    for (const NTFSFileName& fn : CollectLinkNames(set))
        for (const SystemFileEntry& e : SystemFileTable())
            if (e.name == fn.name) return true;
    return false;
}

// The further names of a hard-linked file: each an info of its own, under
// its own parent, sharing the record (and its data) with `primary`.
void AddLinkInfos(CCommonFileRecordInfo& primary, CNTFSRecordSet& set, NTFSBuildState& state) {
    // Fewer than two names means no hard links. The primary's name is looked for in three steps:
    // same name and same parent, then same name anywhere, then any name in the primary's parent
    // folder, which also renames the primary.
    std::vector<NTFSFileName> names = CollectLinkNames(set);
    if (names.size() < 2) return;
    const std::u16string_view primaryName(primary.properties->GetName());
    // The primary name is the one MakeNTFSFileProperties chose.
    auto same = std::find_if(names.begin(), names.end(), [&](const NTFSFileName& n) {
        return n.name == primaryName && n.ParentRecord() == primary.parent;
    });
    if (same == names.end())
        same = std::find_if(names.begin(), names.end(), [&](const NTFSFileName& n) { return n.name == primaryName; });
    // A primary chosen by a short alias takes the long name of its folder,
    // which would otherwise show the file twice there.
    if (same == names.end()) {
        same = std::find_if(names.begin(), names.end(),
                            [&](const NTFSFileName& n) { return n.ParentRecord() == primary.parent; });
        if (same != names.end()) primary.properties->SetName(same->name);
    }
    // The matched name is removed so that no link info repeats the primary; when nothing matched,
    // every name gets a link info.
    if (same != names.end()) names.erase(same);
    // The count includes the primary: three names with one matched leave two link infos and a
    // count of 3.
    const auto count = static_cast<uint32_t>(names.size() + 1);
    primary.properties->SetLinkCount(count);
    for (const NTFSFileName& n : names) {
        // Each further name gets an info of its own that shares sector and record number with the
        // primary but has its own parent; it is never a directory, and its name is cut to
        // kMaxNameLength.
        auto link = std::make_unique<CCommonFileRecordInfo>();
        link->isDirectory = 0;
        link->recordSector = primary.recordSector;
        link->recordNumber = primary.recordNumber;
        link->parent = n.ParentRecord();
        link->properties = primary.properties->CloneAsLink(
            std::u16string_view(n.name).substr(0, CNTFSFileProperties::kMaxNameLength));
        state.infos.push_back(std::move(link));
    }
}

// $Extend is shown only for the children it holds.
void DropEmptyExtendFolder(CFileNode* container) {
    // Looks only at the direct children of the container and stops at the first $Extend folder,
    // which is freed only when it got no child.
    for (CFileNode* child = container->GetFirstChild(); child; child = child->GetNextSibling()) {
        const CCommonFileRecordInfo* info = InfoOf(child);
        if (!info || info->recordNumber != kExtendRecordNumber || !info->isDirectory) continue;
        if (!child->GetFirstChild()) {
            container->RemoveChild(child);
            FreeTree(child);
        }
        return;
    }
}

}  // namespace

// Steps one record (sectorsPerRecord sectors) at a time; the last one may be shorter when the
// batch ends. Each set borrows the batch buffer and gives it back at the end of its iteration, so
// the bytes are unchanged for the next record and for the caller. Every record that passes the
// tests yields an info, even when no properties could be made; later steps skip those.
void ProcessRecordBatch(std::span<uint8_t> sectors, uint32_t sectorsPerRecord, uint64_t firstSectorIndex,
                        uint32_t sectorsPerCluster, uint64_t volumeStart, std::span<const uint64_t> sectorNumbers,
                        IStorageDev& device, NTFSBuildState& state) {
    // With zero sectors per record the loop would never advance.
    if (sectorsPerRecord == 0) return;
    const uint64_t count = std::min<uint64_t>(sectors.size() / kSectorSize, sectorNumbers.size());
    for (uint64_t f = 0; f < count; f += sectorsPerRecord) {
        const uint64_t n = std::min<uint64_t>(sectorsPerRecord, count - f);
        auto record = sectors.subspan(f * kSectorSize, n * kSectorSize);
        const auto sector = static_cast<int64_t>(sectorNumbers[f]);
        // Built without extension records, since those are collected only for records that pass
        // the tests below.
        CNTFSRecordSet set(record, sector, &device, {});
        // Records that fail the test, among them zero-filled unreadable sectors, are skipped.
        if (!set.IsValid()) continue;
        const FileRecordHeader header = set.BaseHeader();
        // Extension records are reached through their base record, not listed on their own.
        if (header.IsExtension()) continue;
        // Record number from the $MFT-relative sector index: firstSectorIndex 128, f 6 and 2
        // sectors per record give record 67.
        const auto number = static_cast<int64_t>((firstSectorIndex + f) / sectorsPerRecord);
        // $Extend stays as the folder of its children that are no metadata
        // files themselves ($Deleted, $RmMetadata); an empty one is dropped later.
        const bool extendFolder = number == kExtendRecordNumber && header.IsDirectory();
        if (!extendFolder && IsHiddenSystemFileAfterFixups(set.BaseRecord())) continue;
        // Checked on the base record alone, before the extensions are attached.
        const bool namedElsewhere = !FindAttribute(set.BaseRecord(), kAttrTypeFileName, 0).has_value();

        auto info = std::make_unique<CCommonFileRecordInfo>();
        info->isDirectory = header.IsDirectory();
        info->recordSector = sectorNumbers[f];
        info->recordNumber = number;
        // The extensions come from the base record's references, located through the $MFT layout;
        // the set reads them when they are first needed.
        set.SetExtensions(CollectExtensionRecordsAfterFixups(set.BaseRecord(), sector, state.mft.Location(volumeStart, sectorsPerCluster), device));
        // A metadata file whose names moved into extension records (the
        // $MFT of a large volume) is known by those names.
        if (namedElsewhere && !extendFolder && IsHiddenSystemRecordSet(set)) continue;
        int64_t parent = -1;
        // The properties report the parent record through parent; null properties leave the info
        // in the list but unplaced, and later steps skip it.
        info->properties = MakeNTFSFileProperties(sector, set, sectorsPerCluster, &parent);
        if (info->properties) {
            info->parent = parent;
            info->properties->SetRecordNumber(number);
            // Only files get link infos; a directory is shown under one parent.
            if (!info->isDirectory) AddLinkInfos(*info, set, state);
        }
        state.infos.push_back(std::move(info));
    }
}

bool LinkByParent(CFileNode* container, RecordInfoMultimap& infos, const CMFTInfo& mft, uint64_t volumeStart,
                  uint32_t sectorsPerCluster, IDIRBuildCallback* callback) {
    // Breadth first from the root record: each pass hangs the infos whose parent is number under
    // current and queues the new directories, then takes the next queued directory and its record
    // number. Each placed info is erased, so no record is placed twice and a loop of parents
    // cannot repeat forever.
    std::deque<CFileNode*> queue;
    CFileNode* current = container;
    int64_t number = kRootRecordNumber;
    for (;;) {
        auto [it, end] = infos.equal_range(number);
        while (it != end) {
            CCommonFileRecordInfo* info = it->second;
            if (!info->properties) {
                ++it;
                continue;
            }
            CFileNode* node = MakeNode(info);
            current->AppendChild(node);
            if (info->isDirectory) queue.push_back(node);
            it = infos.erase(it);
            // One step per placed node; on cancel the nodes placed so far stay under container for
            // the caller to free.
            if (callback && callback->StepBy(1) == kCallbackCancel) return false;
        }
        if (queue.empty()) return true;
        current = queue.front();
        queue.pop_front();
        number = NodeRecordNumber(*InfoOf(current), mft, volumeStart, sectorsPerCluster);
        if (number < 0) number = INT64_MIN;  // matches no parent
    }
}

// Leftover infos with properties become nodes keyed by parent number, and infos is emptied.
// Directories numbered above 24 then take in the nodes that name them as parent; the rest go to
// LostFiles, directories directly and files in one "#DirN" folder per parent number.
CFileNode* DisposeOrphans(RecordInfoMultimap& infos, IDIRBuildCallback* callback) {
    if (Cancelled(callback)) return nullptr;
    std::multimap<int64_t, CFileNode*> nodes;
    for (auto& [parent, info] : infos)
        if (info->properties) nodes.emplace(parent, MakeNode(info));
    infos.clear();
    auto freeAll = [&nodes] {
        for (auto& [parent, node] : nodes)
            if (!node->GetParent()) FreeTree(node);
    };

    for (auto& [key, dir] : nodes) {
        if (!dir->GetProperties()->IsDirectory()) continue;
        const int64_t number = InfoOf(dir)->recordNumber;
        // Record numbers of 24 and below take no children.
        if (number <= kFirstUserRecord) continue;
        auto [it, end] = nodes.equal_range(number);
        for (; it != end; ++it) {
            CFileNode* child = it->second;
            // A node already placed stays where it is, and one that is dir or above it would close
            // a loop. Example: A (record 30, parent 31) takes B (record 31, parent 30); B then
            // cannot take A, and A goes to LostFiles with B inside.
            if (child->GetParent() || IsAncestorOrSelf(child, dir)) continue;
            dir->AppendChild(child);
        }
        if (callback && callback->StepBy(1) == kCallbackCancel) {
            // Only nodes without a parent are freed, as FreeTree of a top node frees what hangs
            // below it; freeing the placed ones too would free them twice.
            freeAll();
            return nullptr;
        }
    }
    // Only nodes that are still unplaced go to LostFiles, each carrying its subtree.
    std::erase_if(nodes, [](const auto& entry) { return entry.second->GetParent() != nullptr; });
    if (nodes.empty()) return nullptr;

    auto* lost = new CFileNode;
    lost->SetProperties(new CNTFSFileProperties(BuilderText(callback, kTextLostFiles), kAttrDirectory, kStateLostFilesFolder));
    CFileNode* group = nullptr;
    int groups = 0;
    int64_t groupParent = 0;
    // The multimap is ordered by parent number, so files of one parent come together: parents 40,
    // 40, 77 give "#Dir1" with two files and "#Dir2" with one.
    for (auto& [parent, node] : nodes) {
        if (node->GetProperties()->IsDirectory()) {
            lost->AppendChild(node);
            continue;
        }
        // group is null at first, so the start value of groupParent never matches by chance.
        if (!group || parent != groupParent) {
            group = new CFileNode;
            group->SetProperties(new CNTFSFileProperties(AsciiToUtf16("#Dir" + std::to_string(++groups)), kAttrDirectory,
                                                         kStateLostGroupFolder));
            lost->AppendChild(group);
            groupParent = parent;
        }
        group->AppendChild(node);
    }
    return lost;
}

CFileSystemNode* AssembleNTFSRoot(CFileNode* container, int index, uint64_t volumeStart, uint32_t sectorsPerCluster,
                                 std::u16string_view label) {
    auto* root = new CFileSystemNode;
    // Index 0 gives "1 NTFS".
    root->SetProperties(new CNTFSFileProperties(AsciiToUtf16(std::to_string(index + 1) + " NTFS"), kAttrDirectory, 0));
    root->SetVolumeLayout(volumeStart, static_cast<int>(sectorsPerCluster));
    root->SetFileSystemType(kFsNtfs);
    if (!label.empty() && label.size() <= kMaxRootLabel) root->SetVolumeLabel(label);
    // Each child is unlinked before it is appended, so container is empty when it is freed.
    while (CFileNode* child = container->GetFirstChild()) {
        container->RemoveChild(child);
        root->AppendChild(child);
    }
    FreeTree(container);
    // The infos die with the build state; nodes must not point at them.
    for (CFileNode* node : CollectNodes(root)) node->SetBuildContext(nullptr);
    return root;
}

CFileSystemNode* BuildNTFSTreeHere(const NTFSPartition& partition, IStorageDev& device, IDIRBuildCallback* callback,
                                   NTFSBuildError* error) {
    // When no error pointer is given, results go to a local, so writes need no checks.
    NTFSBuildError ignored = NTFSBuildError::None;
    NTFSBuildError& why = error ? *error : ignored;
    why = NTFSBuildError::None;
    const auto fail = [&](NTFSBuildError reason) -> CFileSystemNode* {
        // A cancel outranks the reason of any failure.
        why = Cancelled(callback) ? NTFSBuildError::Cancelled : reason;
        return nullptr;
    };
    const uint64_t P = partition.startSector;
    std::array<uint8_t, kSectorSize> bootBytes{};
    // One sector at the volume start must be read and pass the boot sector test.
    if (!device.ReadSectors(bootBytes.data(), P, 1) || !IsNTFSBootSector(bootBytes))
        return fail(NTFSBuildError::NotNtfs);
    const CNTFSBootSector boot(bootBytes);
    if (!IsReadableFileRecordSize(boot.FileRecordSize())) {
        LogWarningA("NTFS: the volume at sector %llu has %llu-byte file records; records of 1024 to 4096 bytes are read",
             static_cast<unsigned long long>(P), static_cast<unsigned long long>(boot.FileRecordSize()));
        return fail(NTFSBuildError::UnsupportedRecordSize);
    }
    const uint32_t S = boot.SectorsPerCluster();
    NTFSBuildState state;
    // Fills state.mft, whose runs, sizes and location every later step reads.
    if (!ReadMFTInfo(device, boot, P, state.mft)) {
        LogWarningA("NTFS: the volume at sector %llu has no readable $MFT", static_cast<unsigned long long>(P));
        return fail(NTFSBuildError::NoMft);
    }
    const std::u16string label =
        ReadNTFSVolumeLabel(static_cast<uint64_t>(state.mft.mftSector), device, state.mft.sectorsPerRecord);
    if (!ReadAllRecords(device, P, S, state, callback)) return fail(NTFSBuildError::Cancelled);

    // The second stage counts infos; LinkByParent and DisposeOrphans step it.
    if (callback) callback->BeginStage(BuilderText(callback, kTextBuildingNtfsTree).c_str(),
                                       static_cast<int>(std::min<size_t>(state.infos.size(), INT32_MAX)));
    if (Cancelled(callback)) return fail(NTFSBuildError::Cancelled);
    RecordInfoMultimap byParent;
    // Keys are parent record numbers; the multimap only points at infos that state still owns.
    for (auto& info : state.infos) byParent.emplace(info->parent, info.get());
    auto* container = new CFileNode;
    const bool linked = LinkByParent(container, byParent, state.mft, P, S, callback);
    // Done after linking, once $Extend has got every child it can have, and before orphans are
    // gathered.
    if (linked) DropEmptyExtendFolder(container);
    if (linked) {
        if (CFileNode* lost = DisposeOrphans(byParent, callback)) container->AppendChild(lost);
    }
    // A cancel during either step frees everything built so far.
    if (!linked || Cancelled(callback)) {
        FreeTree(container);
        return fail(NTFSBuildError::Cancelled);
    }

    CFileSystemNode* root = AssembleNTFSRoot(container, partition.index, P, S, label);
    // With no child at all, not even LostFiles, there is nothing to show.
    if (!root->GetFirstChild()) {
        FreeTree(root);
        return fail(NTFSBuildError::NoFiles);
    }
    // Cluster count from the boot sector; the volume bitmap read with it gives the root its
    // allocation map.
    const uint64_t clusters = boot.TotalSectors() / S;
    root->SetClusterAllocation(ReadVolumeBitmap(state.mft, P, S, clusters, device), clusters);
    root->RecountSelection();
    return root;
}

CFileSystemNode* BuildNTFSTree(const NTFSPartition& partition, IStorageDev& device, IDIRBuildCallback* callback,
                               const MessagePump& pump, NTFSBuildError* error) {
    CFileSystemNode* root = nullptr;
    // False only when the worker could not be started; root is written by the job.
    if (!RunJobWithPump([&] { root = BuildNTFSTreeHere(partition, device, callback, error); }, pump)) {
        LogErrorA("Cannot start the NTFS build thread");
        if (error) *error = NTFSBuildError::NoThread;
        return nullptr;
    }
    // A cancel seen after the build returned still discards the tree.
    if (root && Cancelled(callback)) {
        FreeTree(root);
        if (error) *error = NTFSBuildError::Cancelled;
        return nullptr;
    }
    return root;
}

}  // namespace korvix
