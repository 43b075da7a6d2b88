// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/exfat/ExFATTreeBuilder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "diag/Log.h"
#include "fs/exfat/ExFATFileProperties.h"
#include "fs/tree/BuilderTexts.h"
#include "fs/tree/FileSystemType.h"
#include "fs/tree/TreeOps.h"
#include "platform/Utf.h"

namespace korvix {
namespace {

// exFAT directories hold at most 256 MiB.
constexpr uint64_t kMaxDirectoryBytes = 256ull << 20;
// How often a long directory asks whether the user cancelled.
constexpr uint64_t kEntriesPerCancelCheck = 4096;
// A set is a File entry and at most 255 secondaries.
constexpr size_t kMaxSetEntries = 256;


std::string Narrow(const std::u16string& name) { return Utf16ToUtf8(name); }

// BadChecksum gets its own text; every other result that is not Ok is logged as entries that do
// not fit.
const char* SkipReason(EntrySetResult result) {
    return result == EntrySetResult::BadChecksum ? "its checksum does not match" : "its entries do not fit together";
}

// The entries of one directory, read in chunks of consecutive clusters. A
// set that crosses into the next chunk is copied together into a scratch buffer.
class DirectoryEntries {
public:
    // `clusters` are heap cluster numbers, the first being 2. m_chunkClusters is how many clusters
    // one read may span, at least 1: 4 KiB clusters give 16 per 64 KiB chunk, while 128 KiB
    // clusters give 1.
    DirectoryEntries(ExFATVolume& volume, std::vector<uint32_t> clusters)
        : m_volume(volume),
          m_clusters(std::move(clusters)),
          m_clusterSize(static_cast<size_t>(volume.ClusterSize())),
          m_perCluster(m_clusterSize / kExFATEntrySize),
          m_chunkClusters(std::max<size_t>(1, kChunkBytes / m_clusterSize)) {}

    // Three clusters of 4096 bytes give 3 × 128 = 384 entries.
    [[nodiscard]] size_t Count() const { return m_clusters.size() * m_perCluster; }
    [[nodiscard]] uint32_t ClusterOf(size_t index) const { return m_clusters[index / m_perCluster]; }
    [[nodiscard]] size_t EntryInCluster(size_t index) const { return index % m_perCluster; }

    /// Entries index .. index + count − 1, cut at the directory's end.
    ByteSpan Get(size_t index, size_t count) {
        // `index` must be below Count(). With Count() 384, index 380 and count 18, only 4 entries
        // come back, and ParseExFATEntrySet then finds the set too short.
        count = std::min(count, Count() - index);
        // When the range lies in one cluster, the span points straight into m_buffer. It stays
        // valid only until a later Get loads another chunk.
        const size_t inCluster = index % m_perCluster;
        if (inCluster + count <= m_perCluster)
            return ByteSpan(Cluster(index / m_perCluster) + inCluster * kExFATEntrySize, count * kExFATEntrySize);
        // The range crosses a cluster edge, and the next cluster may sit in another chunk, so the
        // pieces are copied out one by one. With 128 entries per cluster, index 126 and count 5,
        // two entries come from the first cluster, then three from the next. Count is at most 256,
        // which fits m_scratch.
        for (size_t i = 0; i < count;) {
            const size_t at = index + i;
            const size_t n = std::min(count - i, m_perCluster - at % m_perCluster);
            std::memcpy(m_scratch.data() + i * kExFATEntrySize,
                        Cluster(at / m_perCluster) + (at % m_perCluster) * kExFATEntrySize, n * kExFATEntrySize);
            i += n;
        }
        return ByteSpan(m_scratch.data(), count * kExFATEntrySize);
    }

private:
    static constexpr size_t kChunkBytes = 64 * 1024;

    // The bytes of cluster `index` of the directory, reading its chunk when needed.
    const uint8_t* Cluster(size_t index) {
        // m_chunkCount starts at 0, so the first call always loads.
        if (index < m_chunkFirst || index >= m_chunkFirst + m_chunkCount) Load(index);
        return m_buffer.data() + (index - m_chunkFirst) * m_clusterSize;
    }

    // A chunk starts at `index` and grows while the directory's next clusters are numerically
    // consecutive. It stops at m_chunkClusters or at the list's end. Clusters {10, 11, 12, 40}
    // with index 0 give a chunk of 3 clusters, read in one call from cluster 10's position.
    void Load(size_t index) {
        size_t count = 1;
        while (count < m_chunkClusters && index + count < m_clusters.size() &&
               m_clusters[index + count] == m_clusters[index] + count)
            ++count;
        m_buffer.resize(count * m_clusterSize);
        m_chunkFirst = index;
        m_chunkCount = count;
        const uint32_t cluster = m_clusters[index];
        if (ReadExFATBytes(m_volume, m_buffer.data(), m_buffer.size(), m_volume.ClusterPosition(cluster))) return;
        // One unreadable cluster costs only its own entries.
        for (size_t i = 0; i < count; ++i) {
            uint8_t* bytes = m_buffer.data() + i * m_clusterSize;
            // cluster + i is the chunk's i-th cluster, since the chunk holds consecutive numbers
            // only.
            if (!ReadExFATBytes(m_volume, bytes, m_clusterSize, m_volume.ClusterPosition(cluster + static_cast<uint32_t>(i)))) {
                LogWarningA("exFAT: directory cluster %u unreadable", cluster + static_cast<uint32_t>(i));
                // Zeroed entries have type 0, which ReadDirectory steps over one at a time.
                std::fill(bytes, bytes + m_clusterSize, 0);
            }
        }
    }

    ExFATVolume& m_volume;
    std::vector<uint32_t> m_clusters;
    size_t m_clusterSize;
    size_t m_perCluster;
    size_t m_chunkClusters;
    std::vector<uint8_t> m_buffer;
    size_t m_chunkFirst = 0;
    size_t m_chunkCount = 0;
    // Room for a File entry plus 255 secondaries, the most the one-byte secondary count allows.
    std::array<uint8_t, kMaxSetEntries * kExFATEntrySize> m_scratch{};
};

}  // namespace

CExFATTreeBuilder::CExFATTreeBuilder(IDIRBuildCallback* callback, IStorageDev& device)
    : m_callback(callback), m_device(device) {}

CExFATTreeBuilder::~CExFATTreeBuilder() = default;

// Cancellation latches: once it is seen, every later call returns false until Build resets it.
bool CExFATTreeBuilder::Report(int answer) {
    if (answer == kCallbackCancel) m_cancelled = true;
    return !m_cancelled;
}

// The per-build state is reset here, so one builder may run Build more than once.
CFileSystemNode* CExFATTreeBuilder::Build(const ExFATPartition& partition) {
    m_cancelled = false;
    m_entrySets = 0;
    m_live.clear();
    m_deleted.clear();
    if (m_callback) (void)Report(m_callback->BeginStage(BuilderText(m_callback, kTextReadingPartitionInfo).c_str(), 100));

    const uint64_t deviceSectors = HeldSectors(m_device);
    // The window is cut to what the device holds. A device of 1000 sectors with start 800 and
    // sectorCount 500 gets 200 sectors; a start at or past the end gets 0.
    const uint64_t available = partition.startSector < deviceSectors ? deviceSectors - partition.startSector : 0;
    const uint64_t sectors = partition.sectorCount != 0 ? std::min(partition.sectorCount, available) : available;
    m_window = std::make_unique<CPartitionDevice>(&m_device, partition.startSector, sectors);
    if (!MountExFAT(m_volume, *m_window)) {
        LogInfoA("exFAT: no volume at sector %llu", static_cast<unsigned long long>(partition.startSector));
        // EndStage's answer is ignored, because there is no tree left to cancel.
        if (m_callback) (void)m_callback->EndStage();
        return nullptr;
    }
    m_heap = std::make_unique<ExFATHeap>(m_volume);
    // One flag per heap cluster, indexed by cluster − 2.
    m_visited.assign(m_heap->ClusterCount(), false);

    auto* root = new CFileSystemNode();
    // Partition index 0 gives the name "1 exFAT".
    root->SetProperties(new CExFATFileProperties(Utf8ToUtf16(std::to_string(partition.index + 1) + " exFAT")));
    // The sector of cluster 2 on the whole device, found from the partition start plus the heap's
    // offset in the volume, and the cluster size in sectors.
    root->SetVolumeLayout(partition.startSector + m_volume.ClusterPosition(2) / kSectorSize,
                          static_cast<int>(m_volume.ClusterSize() / kSectorSize));
    root->SetFileSystemType(kFsExFat);
    root->SetVolumeLabel(m_volume.label);

    if (m_callback) {
        (void)Report(m_callback->EndStage());
        (void)Report(m_callback->BeginStage(BuilderText(m_callback, kTextBuildingFatTree).c_str(), 100));
    }
    // A dataLength of 0 makes DirectoryClusters follow the root's FAT chain.
    m_live.push_back({root, m_volume.rootFirstCluster, false, 0, false});
    uint64_t done = 0;
    int shown = 0;
    while (!m_cancelled && (!m_live.empty() || !m_deleted.empty())) {
        // A folder read from m_deleted only ever queues deleted folders, since AddEntry marks its
        // children deleted. Once m_live is empty it stays empty, so every live folder is read
        // before any deleted one.
        std::deque<PendingDirectory>& queue = m_live.empty() ? m_deleted : m_live;
        const PendingDirectory directory = queue.front();
        queue.pop_front();
        ++done;
        // Done over done plus waiting: 3 done with 5 queued gives 37. The figure may fall as
        // queues grow, so it is only sent when it rises.
        const int percent = static_cast<int>(done * 100 / (done + m_live.size() + m_deleted.size()));
        if (m_callback && percent > shown) {
            shown = percent;
            if (!Report(m_callback->SetPosition(percent))) break;
        }
        // ReadDirectory returns false only on cancellation.
        if (!ReadDirectory(directory)) break;
    }
    if (m_callback && !m_cancelled) (void)Report(m_callback->EndStage());

    m_live.clear();
    m_deleted.clear();
    m_visited.clear();
    m_heap.reset();
    // Bit i of the allocation bitmap is cluster i + 2, the tree's cluster i.
    root->SetClusterAllocation(std::move(m_volume.bitmap), m_volume.bitmapBits);
    UnmountExFAT(m_volume);
    m_window.reset();
    if (m_cancelled) {
        // Nodes added so far are already in the tree, so the whole tree is freed on cancel.
        FreeTree(root);
        return nullptr;
    }
    (void)root->RecountSelection();
    return root;
}

std::vector<uint32_t> CExFATTreeBuilder::DirectoryClusters(const PendingDirectory& directory) {
    ExFATHeap& heap = *m_heap;
    const uint64_t clusterSize = m_volume.ClusterSize();
    // With 32 KiB clusters, the 256 MiB bound caps a folder at 8192 clusters.
    const uint64_t limit = std::min<uint64_t>(heap.ClusterCount(), kMaxDirectoryBytes / clusterSize);
    CExFATDataRunList runs;
    // Any live folder with dataLength 0, the root included, is measured by its chain alone. Other
    // folders ask for the clusters their dataLength needs, bounded by `limit`.
    if (directory.dataLength == 0 && !directory.deleted) {
        // The root: its chain says how long it is.
        (void)CollectLiveClusters(heap, directory.firstCluster, false, limit, runs);
    } else {
        const uint64_t wanted = ExFATClustersFor(directory.dataLength, clusterSize, limit);
        if (directory.deleted) {
            (void)CollectDeletedClusters(heap, directory.firstCluster, directory.noFatChain, wanted, runs);
        } else if (!CollectLiveClusters(heap, directory.firstCluster, directory.noFatChain, wanted, runs)) {
            // A short chain is only logged for live folders; the clusters found are still read.
            LogWarningA("exFAT: directory \"%s\" at cluster %u: its cluster chain is cut short",
                        Narrow(directory.node->GetProperties()->GetName()).c_str(), directory.firstCluster);
        }
    }
    std::vector<uint32_t> clusters;
    for (const DataRun& run : runs.Runs()) {
        for (uint64_t i = 0; i < run.count; ++i) {
            // Run starts are tree cluster indexes (cluster − 2), the same indexing as m_visited.
            const auto index = static_cast<uint32_t>(run.start + static_cast<int64_t>(i));
            // The first folder to reach a cluster owns it. Live folders are read first, so a
            // cluster never goes to a deleted folder before a live one.
            if (m_visited[index]) {
                // A live folder that reaches a cluster read before loops or
                // shares it: it ends there. A deleted one passes over
                // clusters a live folder has taken over.
                if (!directory.deleted) {
                    LogWarningA("exFAT: directory at cluster %u reaches cluster %u a second time",
                                directory.firstCluster, index + 2);
                    return clusters;
                }
                continue;
            }
            m_visited[index] = true;
            // Heap cluster numbers are what DirectoryEntries hands to ClusterPosition.
            clusters.push_back(index + 2);
        }
    }
    return clusters;
}

bool CExFATTreeBuilder::ReadDirectory(const PendingDirectory& directory) {
    if (m_callback && !Report(m_callback->CheckCancel())) return false;
    // DirectoryClusters marks the clusters visited before they are read, so a cluster that fails
    // to read is still not read again for another folder.
    DirectoryEntries entries(m_volume, DirectoryClusters(directory));
    const size_t count = entries.Count();
    for (size_t i = 0; i < count;) {
        // The check falls on i = 4095, 8191, and so on. Because i jumps by whole sets, a set that
        // spans one of these values passes over that check.
        if (m_callback && i % kEntriesPerCancelCheck == kEntriesPerCancelCheck - 1 && !Report(m_callback->CheckCancel()))
            return false;
        const uint8_t type = entries.Get(i, 1)[0];
        // Both a live File entry and one whose in-use bit was cleared pass. Every other type,
        // empty entries and stray secondaries included, advances a single entry.
        if ((type | kExFATInUse) != kExFATFileEntry) {
            ++i;
            continue;
        }
        // Byte 1 is the secondary count; the + 1 adds the File entry, giving at most 256.
        const size_t setEntries = size_t{entries.Get(i, 1)[1]} + 1;
        ExFATEntrySet set;
        const EntrySetResult result = ParseExFATEntrySet(entries.Get(i, setEntries), set);
        if (result != EntrySetResult::Ok) {
            // Remnants of deleted sets are common; a live set that does not
            // hold together is damage.
            LogA(type == kExFATFileEntry ? 3 : 1, "exFAT: %s entry set at cluster %u, entry %zu skipped: %s",
                 type == kExFATFileEntry ? "live" : "deleted", entries.ClusterOf(i), entries.EntryInCluster(i),
                 SkipReason(result));
            // Only one entry is skipped, so a valid set starting inside the claimed range of a
            // broken one is still found.
            ++i;
            continue;
        }
        AddEntry(directory, set);
        i += setEntries;
    }
    return true;
}

void CExFATTreeBuilder::AddEntry(const PendingDirectory& parent, const ExFATEntrySet& set) {
    // A deleted parent marks everything beneath it deleted, even sets whose in-use bits are set.
    const bool deleted = set.deleted || parent.deleted;
    auto props = std::make_unique<CExFATFileProperties>(set, deleted);
    auto* node = new CFileNode();
    ++m_entrySets;
    // A folder's node is appended now, but its children are added only when the main loop pops it.
    // Files get their cluster runs at once.
    if (set.IsDirectory()) {
        (deleted ? m_deleted : m_live).push_back({node, set.firstCluster, set.NoFatChain(), set.dataLength, deleted});
    } else {
        ExFATHeap& heap = *m_heap;
        // The run list is given validDataLength, not dataLength.
        auto runs = std::make_unique<CExFATDataRunList>(set.validDataLength);
        // A file's cluster count is bounded by the heap size, not by the 256 MiB folder bound.
        const uint64_t wanted = ExFATClustersFor(set.dataLength, m_volume.ClusterSize(), heap.ClusterCount());
        if (deleted) {
            const DeletedClusterSource source =
                CollectDeletedClusters(heap, set.firstCluster, set.NoFatChain(), wanted, *runs);
            // An empty file (wanted 0) is not logged.
            if (wanted > 0)
                LogInfoA("exFAT: deleted file \"%s\": %llu of %llu clusters from %s", Narrow(set.name).c_str(),
                         static_cast<unsigned long long>(runs->ClusterCount()), static_cast<unsigned long long>(wanted),
                         DeletedClusterSourceName(source));
        } else if (!CollectLiveClusters(heap, set.firstCluster, set.NoFatChain(), wanted, *runs)) {
            LogWarningA("exFAT: file \"%s\" at cluster %u: %llu of %llu clusters found", Narrow(set.name).c_str(),
                        set.firstCluster, static_cast<unsigned long long>(runs->ClusterCount()),
                        static_cast<unsigned long long>(wanted));
        }
        props->SetRunList(std::move(runs));
    }
    // The node takes the properties, and the parent takes the node.
    node->SetProperties(props.release());
    parent.node->AppendChild(node);
}

CFileSystemNode* BuildExFATTree(const ExFATPartition& partition, IStorageDev& device, IDIRBuildCallback* callback,
                                const MessagePump& pump) {
    // If the worker thread cannot start, the lambda never runs and null is returned, as when no
    // volume is found or the build is cancelled.
    CFileSystemNode* root = nullptr;
    const bool ran = RunJobWithPump(
        [&] {
            CExFATTreeBuilder builder(callback, device);
            root = builder.Build(partition);
        },
        pump);
    if (!ran) LogErrorA("Cannot start the exFAT build thread");
    return root;
}

}  // namespace korvix
