// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/fat/FATDirectoryBuilder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <unordered_map>

#include "diag/Log.h"
#include "fs/fat/FATDirEntry.h"
#include "fs/fat/FATBuildHelpers.h"
#include "fs/tree/BuilderTexts.h"
#include "fs/tree/FileSystemType.h"
#include "fs/tree/TreeOps.h"
#include "platform/Utf.h"
#include "settings/ScanSettings.h"
#include "storage/PartitionDevice.h"

namespace korvix {
using namespace fatbuild;
namespace {

// Directories are read in chunks of whole clusters, at least 64 KiB at a
// time. The largest cluster read is 512 KiB (128 sectors of 4096 bytes).
constexpr uint64_t kMinChunkSectors = 128;
// A chunk never exceeds 1024 sectors, even when a cluster is larger; ReadDirectoryChain then
// refuses any cluster bigger than the chunk, so that one cluster always fits the buffer.
constexpr uint64_t kMaxClusterSectors = 1024;
// The most bytes of an unfinished long-name run carried from one read into the next. The buffer
// reserves this much beyond a full chunk, so the carried bytes and the next read fit together.
constexpr size_t kMaxCarry = 1024;

// Shared by every builder in the process; fetch_add hands each caller a distinct number.
std::atomic<int> g_rebuiltDirectoryCounter{0};

// Frees one node (and whatever still hangs below it).
void DestroyNode(CFileNode* node) { FreeTree(node); }


}  // namespace

// All three boot-sector types and the backup boot sector are always allowed. Each FAT copy is
// marked found and used only when its setting is on, so with both settings off no copy flag is
// set.
uint32_t DefaultFATOpenFlags(const ScanSettings& settings) {
    uint32_t flags = kFATBootFat12 | kFATBootFat16 | kFATBootFat32 | BackupBootSector;
    if (settings.UseFirstFATSetting) flags |= FirstFATFound | UseFirstFAT;
    if (settings.UseSecondFATSetting) flags |= SecondFATFound | UseSecondFAT;
    return flags;
}

// Example: the first call gives "DIR0" and the next "DIR1".
std::u16string NextRebuiltDirectoryName() {
    return u"DIR" + Utf8ToUtf16(std::to_string(g_rebuiltDirectoryCounter.fetch_add(1)));
}

// Ranks live above deleted above rebuilt. A rebuilt existing entry yields to any new entry that is
// not rebuilt, and a deleted one yields to a live one. Between two deleted entries the later
// modification time wins, and a tie keeps the existing entry. Example: existing deleted at 100 and
// new deleted at 200 gives -1, so the new entry wins. A live existing entry is kept with 1 or 0.
int CompareDuplicateDirectories(const CFATFileProperties& existing, const CFATFileProperties& newer) {
    const uint8_t e = existing.GetState();
    const uint8_t n = newer.GetState();
    const bool existingRebuilt = (e & kStateRebuiltDir) != 0;
    const bool newRebuilt = (n & kStateRebuiltDir) != 0;
    if (existingRebuilt) return newRebuilt ? 0 : -1;
    if (e & kStateDeleted) {
        if (newRebuilt) return 1;
        if (n & kStateDeleted) {
            if (newer.GetModificationTime() > existing.GetModificationTime()) return -1;
            return existing.GetModificationTime() > newer.GetModificationTime() ? 1 : 0;
        }
        return -1;
    }
    return (newRebuilt || (n & kStateDeleted)) ? 1 : 0;
}

// Breadth first, each directory's children are walked once. Empty deleted folders are freed and
// kept subfolders are queued. When a small file matches the kept child before it in name, size and
// first run, the earlier one is freed.
void PruneFATTree(CFileNode* root) {
    if (!root) return;
    // Nodes are unlinked through their known predecessor: a folder of many
    // deleted entries is pruned in linear time.
    std::deque<CFileNode*> queue{root};
    while (!queue.empty()) {
        CFileNode* directory = queue.front();
        queue.pop_front();
        CFileNode* listPrevious = nullptr;    // the node before `child` in the list
        CFileNode* previous = nullptr;        // the last kept child with properties
        CFileNode* beforePrevious = nullptr;  // the node before `previous` in the list
        // RemoveChildAfter unlinks `node` through the node before it, null standing for the head;
        // then its whole subtree is freed.
        const auto destroy = [&](CFileNode* before, CFileNode* node) {
            (void)directory->RemoveChildAfter(before, node);
            DestroyNode(node);
        };
        for (CFileNode* child = directory->GetFirstChild(), *following = nullptr; child; child = following) {
            following = child->GetNextSibling();
            const IFileProperties* props = child->GetProperties();
            // Children without properties stay and only advance the list position. They never
            // become `previous`, so two entries can still be compared across them.
            if (!props) {
                listPrevious = child;
                continue;
            }
            if (props->IsDirectory()) {
                // Only a deleted folder that has no children at this point is freed; one still
                // holding entries stays and is queued.
                if ((props->GetState() & kStateDeleted) && !child->GetFirstChild()) {
                    destroy(listPrevious, child);
                    continue;
                }
                queue.push_back(child);
            }
            const IFileProperties* before = previous ? previous->GetProperties() : nullptr;
            // Example: two adjacent "A.TXT" entries of 500 bytes whose run lists both start at
            // index 40. The earlier one is freed and the later one becomes `previous` for the next
            // comparison. Files over 1024 bytes, or pairs where either run list is empty, are left
            // alone.
            if (before && props->GetSize() <= 1024 && before->GetSize() == props->GetSize()) {
                IDataRunList* mine = props->GetDataRunList();
                IDataRunList* theirs = before->GetDataRunList();
                if (mine && theirs && !mine->Runs().empty() && !theirs->Runs().empty() &&
                    mine->Runs().front().start == theirs->Runs().front().start &&
                    std::u16string_view(props->GetName()) == std::u16string_view(before->GetName())) {
                    // A folder waiting in the queue must not be freed under it;
                    // it was queued last, or just before `child`.
                    for (size_t back = 1; back <= 2 && back <= queue.size(); ++back) {
                        if (queue[queue.size() - back] != previous) continue;
                        queue.erase(queue.end() - static_cast<std::ptrdiff_t>(back));
                        break;
                    }
                    destroy(beforePrevious, previous);
                    // Once `previous` is gone, the node that preceded it now stands directly
                    // before `child`.
                    if (listPrevious == previous) listPrevious = beforePrevious;
                }
            }
            beforePrevious = listPrevious;
            previous = child;
            listPrevious = child;
        }
    }
}

CFATDirectoryBuilder::CFATDirectoryBuilder(IDIRBuildCallback* callback, IStorageDev* device,
                                           const ScanSettings& settings)
    : m_callback(callback), m_device(device), m_settings(settings) {}

CFATDirectoryBuilder::~CFATDirectoryBuilder() = default;

// Records a cancel answer and returns the answer, so callers can test it in the same expression.
// Once set, m_cancelled stays set until ResetBuildState.
int CFATDirectoryBuilder::Report(int answer) {
    if (answer == kCallbackCancel) m_cancelled = true;
    return answer;
}

// Must run after the geometry is set, because the chunk size, the buffer and the cluster bits all
// come from it. The maps, queue and pointers are cleared without freeing any node.
void CFATDirectoryBuilder::ResetBuildState() {
    m_cancelled = false;
    m_directories.clear();
    m_visited.clear();
    m_queue.clear();
    m_readSubdirectories = false;
    m_root = nullptr;
    m_lostDir = nullptr;
    // Example: 8 sectors per cluster gives a 128-sector chunk, 256 gives 256, and 4096 gives 1024.
    m_chunkSectors = std::max<uint64_t>(kMinChunkSectors, std::min<uint64_t>(m_geometry.sectorsPerCluster, kMaxClusterSectors));
    m_buffer.assign(static_cast<size_t>(m_chunkSectors) * kSectorSize + kMaxCarry, 0);
    // The volume counted only over what the device holds (through a window
    // too, whose size may be the same damaged claim), so that a damaged
    // total-sector field can neither demand gigabytes of cluster bits nor
    // pass entries that point past the device.
    m_heldSectors = m_geometry.totalSectors;
    // A held count of zero keeps the boot-sector total. Example: a total of 1,000,000 sectors on a
    // device holding 600,000, with the partition at 2048, gives 597,952. A device ending before
    // the partition gives 0.
    const uint64_t held = m_device ? HeldSectors(*m_device) : 0;
    if (held != 0)
        m_heldSectors = std::min(m_heldSectors, held > m_geometry.partitionStart ? held - m_geometry.partitionStart : 0);
    // One bit per cluster of the volume.
    const uint64_t end = m_geometry.partitionStart + m_heldSectors;
    // Example: with the partition at 2048, 597,952 sectors held, data at 10,000 and 8 sectors per
    // cluster, end is 600,000 and the volume has (600,000 − 10,000) / 8 = 73,750 clusters.
    const uint64_t clusters = (m_geometry.sectorsPerCluster != 0 && end > m_geometry.dataStart)
                                  ? (end - m_geometry.dataStart) / m_geometry.sectorsPerCluster
                                  : 0;
    // HandOverTree subtracts the same 3 to get back the cluster count.
    m_usedClusters.assign(clusters + 3, false);
}

// Only stores the geometry and the table; ResetBuildState must still run before a build.
void CFATDirectoryBuilder::SetGeometry(const FATGeometry& geometry, const IFATTable* table) {
    m_geometry = geometry;
    m_table = table;
}

// Compares absolute sectors. Example: with the partition at 2048 and 597,952 sectors held, sector
// 600,000 lies outside.
bool CFATDirectoryBuilder::InVolumeData(uint64_t sector) const {
    return sector >= m_geometry.dataStart && sector >= m_geometry.partitionStart &&
           sector - m_geometry.partitionStart < m_heldSectors;
}

// First cluster 0 keeps cluster-0 entries, which are empty files, from counting as the root
// listing itself; the parent kNoCluster marks the top.
CFileSystemNode* CFATDirectoryBuilder::MakeRootNode(int number) {
    auto* root = new CFileSystemNode();
    auto props = std::make_unique<CFATFileProperties>();
    props->SetName(Utf8ToUtf16(std::to_string(number) + " " + FileSystemTypeName(m_geometry.type)));
    props->SetAttributes(kAttrDirectory);
    props->SetFirstCluster(0);
    props->SetParentCluster(kNoCluster);
    root->SetProperties(props.release());
    root->SetVolumeLayout(m_geometry.dataStart, static_cast<int>(m_geometry.sectorsPerCluster));
    root->SetFileSystemType(m_geometry.type);
    return root;
}

// The FAT32 root is a cluster chain, read with `asRoot`, so a first cluster that starts with "."
// or ".." is refused. A FAT12/16 root is a fixed area read in one call.
bool CFATDirectoryBuilder::ReadRoot() {
    if (!m_geometry.rootKnown) return false;
    if (m_geometry.type == kFsFat32) return ReadDirectoryChain(m_root, m_geometry.rootCluster, true);
    // Only the first m_chunkSectors sectors of a larger fixed root are read. Example: 32 root
    // sectors with a 128-sector chunk reads all 32.
    const uint64_t sectors = std::min<uint64_t>(m_geometry.rootSectors, m_chunkSectors);
    if (sectors == 0 || !m_device->ReadSectors(m_buffer.data(), m_geometry.rootStart, sectors)) {
        LogWarningA("FAT root directory at sector %llu unreadable", static_cast<unsigned long long>(m_geometry.rootStart));
        return false;
    }
    (void)ParseDirectoryEntries(static_cast<size_t>(sectors) * kSectorSize, m_root, false);
    return true;
}

// Reads the chain in runs of consecutive clusters of up to one chunk, parses each read, and
// carries an unfinished long-name run into the next one. Returns false on a bad cluster size, a
// cancel, a cluster already visited or a wrong first cluster. Returns true at the chain's end,
// when parsing signals the end, or after unreadable clusters.
bool CFATDirectoryBuilder::ReadDirectoryChain(CFileNode* node, uint32_t start, bool asRoot) {
    const uint32_t s = m_geometry.sectorsPerCluster;
    if (s == 0 || s > m_chunkSectors) return false;
    size_t carry = 0;
    uint32_t cluster = start;
    // Cluster numbers 0 and 1 have no sectors: they end the chain as well.
    while (cluster >= 2 && cluster < kChainEndFrom) {
        uint32_t count = 0;
        uint32_t c = cluster;
        uint32_t next = 0;
        // Example: with 64 sectors per cluster and a 128-sector chunk, the chain 5→6→7 gives a run
        // of 5 and 6 with `next` = 7. With 8 sectors per cluster, 5→6→20 reads 5 and 6 and
        // continues at 20.
        do {
            ++count;
            next = m_table ? m_table->GetNextCluster(c) : 0;
            // A null table, or any successor that is not the next number, ends the run at `c`;
            // `next` then holds the cluster to read after the run.
            if (next != c + 1) break;
            c = next;
        } while (static_cast<uint64_t>(count) * s < m_chunkSectors);

        // A cancel is checked once per run, not once per cluster.
        if (m_callback && Report(m_callback->CheckCancel()) == kCallbackCancel) return false;
        // Checked before the read so that a looping chain of unreadable
        // clusters ends as well.
        if (m_visited.count(cluster)) return false;
        // Every cluster of the run is marked, so a later run that starts at any of them ends its
        // chain.
        for (uint32_t i = 0; i < count; ++i) m_visited.insert(cluster + i);

        const uint64_t sectors = static_cast<uint64_t>(count) * s;
        // Cluster 2 is the first of the data area. Example: cluster 5 at 8 sectors per cluster
        // with data at 10,000 starts at sector 10,024.
        const uint64_t first = m_geometry.dataStart + static_cast<uint64_t>(cluster - 2) * s;
        if (m_device->ReadSectors(m_buffer.data() + carry, first, sectors)) {
            if (cluster == start) {
                const ByteSpan head(m_buffer.data() + carry, 2 * kDirEntrySize);
                const ByteSpan dot = head.subspan(0, kDirEntrySize);
                const ByteSpan dotDot = head.subspan(kDirEntrySize, kDirEntrySize);
                // A root must not begin with dot entries, and any other directory must begin with
                // both; if the check fails, the whole directory is dropped.
                if (asRoot ? (IsDotEntry(dot) || IsDotDotEntry(dotDot)) : !(IsDotEntry(dot) && IsDotDotEntry(dotDot)))
                    return false;
            }
            // This fits the buffer because the carry is at most kMaxCarry and the sectors at most
            // one chunk.
            const size_t length = carry + static_cast<size_t>(sectors) * kSectorSize;
            const int64_t parsed = ParseDirectoryEntries(length, node, false);
            // A result of -1 means a third entry starting with '.' was met; the directory is taken
            // as finished.
            if (parsed < 0) return true;
            const size_t tail = length - static_cast<size_t>(parsed);
            // Example: with length 65,536 and 65,472 parsed, the last two long-name entries (64
            // bytes) move to the front and the next read lands after them. A tail larger than
            // kMaxCarry is dropped.
            if (tail >= 1 && tail <= kMaxCarry) {
                std::memmove(m_buffer.data(), m_buffer.data() + parsed, tail);
                carry = tail;
            } else {
                carry = 0;
            }
        } else {
            LogInfoA("FAT directory cluster %u (sector %llu) unreadable", cluster, static_cast<unsigned long long>(first));
            // The pending run cannot continue across an unread gap, so the carry is dropped.
            carry = 0;
        }
        cluster = next;
    }
    return true;
}

// Walks the first `length` bytes of m_buffer in 32-byte entries. Long-name entries gather into a
// pending run until a short entry closes it, and the whole run goes to AddDirectoryEntry. With
// `stopAtInvalid`, a rejected entry ends the walk instead of being skipped.
int64_t CFATDirectoryBuilder::ParseDirectoryEntries(size_t length, CFileNode* node, bool stopAtInvalid) {
    const CFATFileProperties* directory = FatProperties(node);
    const uint32_t ownCluster = directory ? directory->GetFirstCluster() : kNoCluster;
    const ByteSpan bytes(m_buffer.data(), std::min(length, m_buffer.size()));
    constexpr size_t kNone = SIZE_MAX;
    size_t pending = kNone;
    int dots = 0;
    size_t offset = 0;
    for (; InRange(bytes.size(), offset, kDirEntrySize); offset += kDirEntrySize) {
        const ByteSpan entry = bytes.subspan(offset, kDirEntrySize);
        // Uses the non-strict test. Any rejected entry breaks the run, so long-name pieces read
        // before it are lost.
        if (!IsValidDirEntry(entry, false, m_settings)) {
            pending = kNone;
            if (stopAtInvalid) break;
            continue;
        }
        const uint8_t attributes = DirEntryAttributes(entry);
        if (attributes == kAttrLongName) {
            // Only the offset of the first piece is kept; the pieces after it join the same run.
            if (pending == kNone) pending = offset;
            continue;
        }
        if (attributes == kAttrVolumeLabel) {
            // A deleted label entry is not the volume's label.
            if (!stopAtInvalid && entry[0] != kDeletedMark) m_root->SetVolumeLabel(FormatShortName(entry, false));
            pending = kNone;
            continue;
        }
        // Dot entries are never added. `dots` counts within this call only, so each read starts
        // again from zero.
        if (entry[0] == '.') {
            pending = kNone;
            if (++dots == 3) return -1;
            continue;
        }
        const uint32_t firstCluster = DirEntryFirstCluster(entry);
        // Data past the end of the volume, or of the device: not an entry.
        if (firstCluster > 2 && static_cast<uint64_t>(firstCluster - 2) * m_geometry.sectorsPerCluster > m_heldSectors) {
            pending = kNone;
            if (stopAtInvalid) break;
            continue;
        }
        // A directory listing itself; cluster 0 is only "no data" (an empty
        // file), not a reference to the root.
        if (firstCluster != 0 && firstCluster == ownCluster) {
            pending = kNone;
            continue;
        }
        // Example: pieces at 64 and 96 with the short entry at 128 give a 96-byte span from 64.
        // Without long names the span is just the 32-byte entry.
        const size_t runStart = pending != kNone ? pending : offset;
        // A failure is only logged: the entry is dropped and the walk goes on.
        if (!AddDirectoryEntry(bytes.subspan(runStart, offset + kDirEntrySize - runStart), node, stopAtInvalid))
            LogInfoA("DisposeFileProperty fail.");
        pending = kNone;
    }
    // Example: if the last entries of a 4,096-byte read are pieces at 4,032 and 4,064 with no
    // short entry after them, 4,032 is returned, so both carry into the next read.
    return static_cast<int64_t>(pending != kNone ? pending : offset);
}

// Builds properties from the span. A deleted parent marks its child deleted. Directories are kept
// unique per first cluster through m_directories, and files get run lists. Returns false only when
// no properties could be made.
bool CFATDirectoryBuilder::AddDirectoryEntry(ByteSpan run, CFileNode* parent, bool stopAtInvalid) {
    std::unique_ptr<CFATFileProperties> props = MakeFATFileProperties(run);
    if (!props) return false;
    const CFATFileProperties* parentProps = FatProperties(parent);
    if (parentProps && (parentProps->GetState() & kStateDeleted)) props->SetState(props->GetState() | kStateDeleted);
    props->SetParentCluster(parentProps ? parentProps->GetFirstCluster() : kNoCluster);
    const uint32_t firstCluster = props->GetFirstCluster();

    if (props->IsDirectory()) {
        auto found = m_directories.find(firstCluster);
        if (found == m_directories.end()) {
            auto* node = new CFileNode();
            node->SetProperties(props.release());
            m_directories.emplace(firstCluster, node);
            // Queued only when subdirectories are to be read, which is partition mode.
            if (m_readSubdirectories) m_queue.push_back(node);
            parent->AppendChild(node);
            return true;
        }
        CFileNode* existing = found->second;
        // The new entry cannot take the place of a directory that holds its
        // own parent: that would hang the tree inside itself.
        if (CompareDuplicateDirectories(*FatProperties(existing), *props) >= 0 || IsAncestorOrSelf(existing, parent))
            return true;
        // The new properties go into the existing node, which keeps its place, its children and
        // the old parent cluster.
        if (stopAtInvalid) {
            props->SetParentCluster(FatProperties(existing)->GetParentCluster());
            delete existing->GetProperties();
            existing->SetProperties(props.release());
            ReviveContents(existing);
            return true;
        }
        // Otherwise a new node takes over: the old one is unlinked, its children move across, and
        // it is freed.
        auto* node = new CFileNode();
        node->SetProperties(props.release());
        if (CFileNode* oldParent = existing->GetParent()) (void)oldParent->RemoveChild(existing);
        // Moving the children keeps what was already read under the old entry.
        while (CFileNode* child = existing->GetFirstChild()) {
            (void)existing->RemoveChild(child);
            node->AppendChild(child);
        }
        found->second = node;
        // The old node is freed below, so it must leave the queue and stop being the
        // lost-directory folder.
        m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), existing), m_queue.end());
        if (existing == m_lostDir) m_lostDir = nullptr;
        DestroyNode(existing);
        if (m_readSubdirectories) m_queue.push_back(node);
        parent->AppendChild(node);
        ReviveContents(node);
        return true;
    }

    // The run builder gets m_usedClusters to record into, and the deleted flag chooses how a chain
    // is followed.
    CClusterRunBuilder runs(m_table, m_geometry.sectorsPerCluster, m_geometry.totalSectors, &m_usedClusters);
    props->SetRunList(runs.BuildClusterRunList(firstCluster, props->GetSize(), (props->GetState() & kStateDeleted) != 0));
    auto* node = new CFileNode();
    node->SetProperties(props.release());
    parent->AppendChild(node);
    return true;
}

// A folder reached through a live entry is live, whichever entry for its
// cluster came first; so is what was read inside it while it still counted
// as deleted or rebuilt, unless the entry itself is deleted. Those files get
// the live extents, from their chains.
void CFATDirectoryBuilder::ReviveContents(CFileNode* directory) {
    // Returns at once when the folder itself is deleted.
    const CFATFileProperties* top = FatProperties(directory);
    if (!top || (top->GetState() & kStateDeleted)) return;
    CClusterRunBuilder runs(m_table, m_geometry.sectorsPerCluster, m_geometry.totalSectors, &m_usedClusters);
    std::deque<CFileNode*> queue{directory};
    while (!queue.empty()) {
        CFileNode* folder = queue.front();
        queue.pop_front();
        for (CFileNode* child = folder->GetFirstChild(); child; child = child->GetNextSibling()) {
            CFATFileProperties* props = FatProperties(child);
            // Skips entries that are deleted on disk, rebuilt folders, and children that are
            // already live.
            if (!props || props->IsEntryDeleted() || (props->GetState() & kStateRebuiltDir) ||
                !(props->GetState() & kStateDeleted))
                continue;
            // Revived folders are queued so their contents are revived too; files get live extents
            // built from their chains.
            props->SetState(static_cast<uint8_t>(props->GetState() & ~kStateDeleted));
            if (props->IsDirectory())
                queue.push_back(child);
            else
                props->SetRunList(runs.BuildClusterRunList(props->GetFirstCluster(), props->GetSize(), false));
        }
    }
}

// Reading the root queues its folders; each folder is read in turn until the queue is empty or a
// cancel comes.
void CFATDirectoryBuilder::BuildBreadthFirst() {
    m_root = MakeRootNode(1);
    if (m_callback) (void)Report(m_callback->SetPosition(1));
    if (!ReadRoot() || Cancelled()) return;
    uint64_t done = 1;
    int shown = 0;
    while (!m_queue.empty()) {
        // Example: 3 done with 7 queued gives 30. Progress is reported only when it rises, so it
        // never goes back as the queue grows.
        const int progress = static_cast<int>(done * 100 / (done + m_queue.size()));
        if (progress > shown) {
            shown = progress;
            if (m_callback && Report(m_callback->SetPosition(progress)) == kCallbackCancel) break;
        }
        CFileNode* directory = m_queue.front();
        m_queue.pop_front();
        ++done;
        // A folder that already has children has been filled before, for example with contents
        // moved from a replaced node, and is not read again.
        if (directory->GetFirstChild()) continue;
        // A failed read that is not a cancel only skips this folder.
        if (!ReadDirectoryChain(directory, FatProperties(directory)->GetFirstCluster(), false) && Cancelled()) break;
    }
}

// Each node in m_directories is traced up to its topmost ancestor. Tops other than the root are
// detached subtrees, each freed once, and the root is freed last.
void CFATDirectoryBuilder::DestroyAll() {
    // Nodes still outside the tree (rebuilt directories not linked yet) are
    // freed through the topmost node of their detached subtree.
    // Each walk up stops at a node whose top is known, so a deep chain of
    // rebuilt folders costs linear time, not depth times count.
    std::unordered_map<CFileNode*, CFileNode*> topOf;
    std::vector<CFileNode*> detached;
    std::vector<CFileNode*> path;
    for (const auto& [cluster, node] : m_directories) {
        path.clear();
        CFileNode* top = node;
        // The walk stops at the first node whose top is already known.
        while (!topOf.count(top) && top->GetParent()) {
            path.push_back(top);
            top = top->GetParent();
        }
        if (const auto known = topOf.find(top); known != topOf.end()) {
            top = known->second;
        } else {
            topOf.emplace(top, top);
            if (top != m_root) detached.push_back(top);
        }
        // Every node on the path gets the same top, so later walks stop early.
        for (CFileNode* on : path) topOf.emplace(on, top);
    }
    // Detached tops are not under the root, so freeing the root would not reach them.
    for (CFileNode* top : detached) DestroyNode(top);
    if (m_root) DestroyNode(m_root);
    m_root = nullptr;
    m_lostDir = nullptr;
    m_directories.clear();
    m_queue.clear();
}

// Checks the boot sector, then the backup, derives the geometry, opens the FAT copies, resets the
// state and reads the tree breadth first. The table is owned only for the length of the call.
CFileSystemNode* CFATDirectoryBuilder::BuildFATTree(const FATPartitionDescriptor& partition) {
    if (!m_device) return nullptr;
    if (m_callback) (void)m_callback->BeginStage(BuilderText(m_callback, kTextReadingPartitionInfo).c_str(), 100);
    const uint64_t p = partition.startSector;
    std::array<uint8_t, kSectorSize> sector{};
    bool accepted = false;
    // The primary boot sector is read only when a type flag allows it; each attempt advances
    // progress by 30 of 100.
    if (partition.openFlags & (kFATBootFat12 | kFATBootFat16 | kFATBootFat32)) {
        accepted = m_device->ReadSectors(sector.data(), p, 1) && IsFATVolume(*m_device, CFATBootSector(sector), p);
        if (m_callback) (void)m_callback->StepBy(30);
    }
    // The backup is tried only when the primary failed and the flag allows it.
    if (!accepted && (partition.openFlags & BackupBootSector)) {
        accepted = ReadFATBackupBootSector(*m_device, p, sector) && IsFATVolume(*m_device, CFATBootSector(sector), p);
        if (m_callback) (void)m_callback->StepBy(30);
    }
    if (!accepted) {
        if (m_callback) (void)m_callback->EndStage();
        LogInfoA("No FAT boot sector at sector %llu", static_cast<unsigned long long>(p));
        return nullptr;
    }
    const CFATBootSector boot(sector);
    m_geometry = MakeFATGeometry(boot, p);
    // The open flags pick the copies to use; m_table points into the owned table until it is
    // reset.
    m_ownedTable = CreateTwoFATTable(m_device, m_geometry.fatStart, m_geometry.type, m_geometry.sectorsPerFAT,
                                     (partition.openFlags & UseFirstFAT) != 0, (partition.openFlags & UseSecondFAT) != 0);
    m_table = m_ownedTable.get();
    // This is only a warning; the build goes on.
    if (!m_ownedTable->GetFirst() && !m_ownedTable->GetSecond())
        LogWarningA("FAT volume at sector %llu: no usable FAT copy", static_cast<unsigned long long>(p));
    // A cancel at the end of the first stage frees the table and builds nothing.
    if (m_callback && m_callback->EndStage() == kCallbackCancel) {
        m_ownedTable.reset();
        m_table = nullptr;
        return nullptr;
    }

    // Runs after the geometry is made, because the chunk size and the cluster bits depend on it.
    ResetBuildState();
    // Partition mode: every new directory is queued for reading.
    m_readSubdirectories = true;
    if (m_callback) (void)Report(m_callback->BeginStage(BuilderText(m_callback, kTextBuildingFatTree).c_str(), 100));
    if (!Cancelled()) BuildBreadthFirst();
    // The owned table is freed here, and m_table is cleared so nothing in the builder points into
    // it.
    m_ownedTable.reset();
    m_table = nullptr;
    // A cancel asked for after the last check still throws away a finished tree.
    if (Cancelled() || (m_callback && m_callback->CheckCancel() == kCallbackCancel)) {
        DestroyAll();
        return nullptr;
    }
    return HandOverTree();
}

// The finished tree, pruned and counted; the builder keeps nothing of it.
CFileSystemNode* CFATDirectoryBuilder::HandOverTree() {
    // The caller gets the root; the builder then drops its map, visited set and pointers without
    // freeing anything.
    CFileSystemNode* root = m_root;
    PruneFATTree(root);
    // What the FAT holds in use, kept so that a deleted file's clusters can
    // later be told free or taken without reading the table again.
    if (m_table && m_usedClusters.size() > 3) {
        // Bit c stands for cluster c + 2, lowest bit first. Example: cluster 10 is c = 8, which is
        // bit 0 of byte 1.
        const uint64_t clusters = m_usedClusters.size() - 3;
        std::vector<uint8_t> allocation((clusters + 7) / 8, 0);
        for (uint64_t c = 0; c < clusters; ++c)
            if (m_table->GetNextCluster(static_cast<uint32_t>(c + 2)) != 0) allocation[c / 8] |= uint8_t(1u << (c % 8));
        root->SetClusterAllocation(std::move(allocation), clusters);
    }
    (void)root->RecountSelection();
    m_directories.clear();
    m_visited.clear();
    m_root = nullptr;
    m_lostDir = nullptr;
    return root;
}

}  // namespace korvix
