// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/FileCondition.h"

#include <algorithm>
#include <bit>

#include "fs/tree/FileSystemNode.h"

namespace korvix::core {
namespace {

// A volume's map costs a quarter byte per cluster; past this many clusters
// (16 TiB of 4 KiB clusters) the rest counts as not known in use.
constexpr uint64_t kMaxMappedClusters = uint64_t{1} << 32;

// True when the file's state carries the deleted bit.
bool IsDeleted(const IFileProperties& p) { return (p.GetState() & kStateDeleted) != 0; }

}  // namespace

const char* FileConditionName(FileCondition condition) {
    switch (condition) {
        case FileCondition::Good: return "good";
        case FileCondition::PartlyOverwritten: return "partly overwritten";
        case FileCondition::Overwritten: return "overwritten";
        case FileCondition::PartlyUnreadable: return "partly unreadable";
        case FileCondition::Unreadable: return "unreadable";
    }
    // Reached only for a value outside the enum.
    return "good";
}

// Clusters in use of one volume, in the tree's cluster numbering, with the
// count of those before each 64-cluster word so that any range is one look-up.
struct CFileConditions::VolumeMap {
    uint64_t startSector = 0;
    uint32_t sectorsPerCluster = 0;
    uint64_t clusters = 0;  // 0: nothing known in use
    // Cluster c is bit c % 64 of words[c / 64].
    std::vector<uint64_t> words;
    // before[w] is the count of bits set in words[0..w); it has one more entry than words.
    std::vector<uint64_t> before;

    // Clamps to the map's end. Example: first 60, count 10 sets bits 60 to 63 of word 0, then bits
    // 0 to 5 of word 1. n == 64 is handled apart because shifting 1 by 64 is undefined.
    void Set(uint64_t first, uint64_t count) {
        if (first >= clusters) return;
        uint64_t end = first + std::min(count, clusters - first);
        while (first < end) {
            const uint64_t bit = first % 64;
            const uint64_t n = std::min<uint64_t>(64 - bit, end - first);
            words[first / 64] |= (n == 64 ? ~uint64_t{0} : ((uint64_t{1} << n) - 1)) << bit;
            first += n;
        }
    }
    // c may equal clusters: when c is a multiple of 64, bit is 0 and words[c / 64] is not read,
    // while before still has an entry there. Example: c = 70 gives before[1] + popcount(words[1] &
    // 0x3F).
    [[nodiscard]] uint64_t UsedBefore(uint64_t c) const {  // c <= clusters
        const uint64_t bit = c % 64;
        const uint64_t partial = bit == 0 ? 0 : std::popcount(words[c / 64] & ((uint64_t{1} << bit) - 1));
        return before[c / 64] + partial;
    }
    // Counts clusters in use in [first, first + count) as a difference of two prefix counts, with
    // the end clamped to clusters.
    [[nodiscard]] uint64_t Used(uint64_t first, uint64_t count) const {
        if (first >= clusters) return 0;
        return UsedBefore(first + std::min(count, clusters - first)) - UsedBefore(first);
    }
    [[nodiscard]] bool IsUsed(uint64_t c) const { return c < clusters && (words[c / 64] >> (c % 64) & 1) != 0; }
};

CFileConditions::CFileConditions(IStorageDev* device) : m_device(device) {}
CFileConditions::~CFileConditions() = default;

// Each volume node's map is built once and cached by its address; later calls reuse it as it
// stands.
CFileConditions::VolumeMap& CFileConditions::MapOf(const CFileNode& volume) {
    auto& slot = m_volumes[&volume];
    if (slot) return *slot;
    slot = std::make_unique<VolumeMap>();
    VolumeMap& map = *slot;
    int spc = 0;
    (void)volume.GetVolumeLayout(map.startSector, spc);
    // RAW files were found in free space; their "clusters" are device sectors.
    if (spc <= 0 || volume.GetFileSystemType() == kFsRaw) return map;
    map.sectorsPerCluster = static_cast<uint32_t>(spc);

    const auto* fs = dynamic_cast<const CFileSystemNode*>(&volume);
    const std::span<const uint8_t> allocation = fs ? fs->GetClusterAllocation() : std::span<const uint8_t>{};
    const uint64_t allocated = fs ? fs->GetAllocationClusters() : 0;
    const uint64_t deviceSectors = m_device ? m_device->GetSectorCount() : 0;
    // Clusters the device holds past the volume's start. Example: 1,000,000 sectors, start 2048, 8
    // sectors per cluster gives 124,744.
    const uint64_t held = deviceSectors > map.startSector ? (deviceSectors - map.startSector) / map.sectorsPerCluster : 0;
    // The map covers the larger of the allocation map's extent and what the device holds, capped
    // at 2^32 clusters.
    map.clusters = std::min(std::max(allocated, held), kMaxMappedClusters);
    if (map.clusters == 0) return map;
    map.words.assign((map.clusters + 63) / 64, 0);
    const uint64_t allocationBytes = std::min<uint64_t>(allocation.size(), (std::min(allocated, map.clusters) + 7) / 8);
    // Byte i of the allocation map lands in word i / 8 at bit 8 * (i % 8), so bit k of byte i
    // stands for cluster 8i + k.
    for (uint64_t i = 0; i < allocationBytes; ++i) map.words[i / 8] |= uint64_t{allocation[i]} << (8 * (i % 8));

    // Clusters that live files of this volume hold: what a damaged or absent
    // allocation map misses, and all there is for a volume found by the scan.
    struct Pending {
        const CFileNode* node;
        // Whether the node or any folder above it counts as not live; children inherit it.
        bool deletedAbove;
    };
    std::vector<Pending> stack;
    for (const CFileNode* c = volume.GetFirstChild(); c; c = c->GetNextSibling()) stack.push_back({c, false});
    const uint64_t clusterBytes = SectorBytes(map.sectorsPerCluster);
    while (!stack.empty()) {
        const Pending at = stack.back();
        stack.pop_back();
        // The continue comes before the children are pushed, so a nested volume's whole subtree is
        // left out.
        if (at.node->IsFileSystemNode()) continue;  // a volume of its own
        const IFileProperties* p = at.node->GetProperties();
        const bool deleted = at.deletedAbove || !p || IsDeleted(*p) || (p->GetState() & kStateFoundBySignature);
        for (const CFileNode* c = at.node->GetFirstChild(); c; c = c->GetNextSibling()) stack.push_back({c, deleted});
        IDataRunList* runs = p ? p->GetDataRunList() : nullptr;
        // Only live, non-resident data marks clusters.
        if (deleted || !runs || runs->IsResident() || clusterBytes == 0) continue;
        // A folder holds all its runs; a file those that hold its bytes.
        uint64_t left = p->IsDirectory() ? UINT64_MAX : (p->GetSize() + clusterBytes - 1) / clusterBytes;
        for (const DataRun& run : runs->Runs()) {
            if (left == 0) break;
            const uint64_t n = std::min(run.count, left);
            left -= n;
            // A run with a negative start marks nothing but still uses up its share of `left`.
            if (run.start >= 0) map.Set(static_cast<uint64_t>(run.start), n);
        }
    }
    // The allocation bytes can set up to 7 bits past the last cluster. Clearing them keeps the
    // counts below exact.
    if (map.clusters % 64 != 0) map.words.back() &= (uint64_t{1} << (map.clusters % 64)) - 1;
    map.before.assign(map.words.size() + 1, 0);
    for (size_t w = 0; w < map.words.size(); ++w)
        map.before[w + 1] = map.before[w] + static_cast<uint64_t>(std::popcount(map.words[w]));
    return map;
}

// A folder, a file with no run list or with resident data gets the default report.
FileConditionReport CFileConditions::Of(const CFileNode& file) {
    FileConditionReport report;
    const IFileProperties* p = file.GetProperties();
    if (!p || p->IsDirectory()) return report;
    IDataRunList* runs = p->GetDataRunList();
    if (!runs || runs->IsResident()) return report;

    const CFileNode* volume = file.GetParent();
    bool deleted = IsDeleted(*p);
    // A file under a deleted folder is handled as deleted even when its own state is not.
    for (; volume && !volume->IsFileSystemNode(); volume = volume->GetParent())
        if (const IFileProperties* up = volume->GetProperties(); up && IsDeleted(*up)) deleted = true;
    if (!volume) return report;
    // A file found by signature lies in clusters no file held when it was found.
    if (p->GetState() & kStateFoundBySignature) deleted = false;

    uint64_t start = 0;
    int spc = 0;
    (void)volume->GetVolumeLayout(start, spc);
    if (spc <= 0) return report;
    // The map is built and consulted only for deleted files. A live file's own clusters are marked
    // in use, so looking them up would count the file as overwriting itself.
    const VolumeMap* map = deleted ? &MapOf(*volume) : nullptr;
    if (map && map->clusters == 0) map = nullptr;

    const uint64_t size = p->GetSize();
    const uint64_t clusterBytes = SectorBytes(static_cast<uint64_t>(spc));
    if (clusterBytes == 0) return report;
    uint64_t offset = 0;  // of the run's first byte in the file
    for (const DataRun& run : runs->Runs()) {
        if (offset >= size) break;
        const uint64_t remaining = size - offset;
        const uint64_t whole = remaining / clusterBytes;
        // Example: size 10,000, 4,096-byte clusters, offset 0, a run of 5 clusters. Then whole =
        // 2, n = 3 and runEnd = 10,000; the run's other 2 clusters lie past the file's end.
        const uint64_t n = std::min(run.count, whole + (remaining % clusterBytes != 0));
        const uint64_t runEnd = offset + (n > whole ? remaining : n * clusterBytes);
        if (run.start >= 0) {
            const auto first = static_cast<uint64_t>(run.start);
            if (map) {
                report.overwrittenBytes += map->Used(first, n) * clusterBytes;
                // The file's last cluster holds only its tail.
                const uint64_t tail = runEnd - (offset + (n - 1) * clusterBytes);
                // In the example the tail is 1,808 bytes; if its cluster is in use, the 2,288
                // slack bytes are taken back so that only the tail counts as overwritten.
                if (runEnd == size && tail < clusterBytes && map->IsUsed(first + n - 1))
                    report.overwrittenBytes -= clusterBytes - tail;
            }
            // The test keeps start + first * spc from overflowing 64 bits.
            if (m_device && first <= (UINT64_MAX - start) / static_cast<uint64_t>(spc)) {
                const uint64_t firstSector = start + first * static_cast<uint64_t>(spc);
                // m_scratch is a buffer reused across calls, cleared before each query.
                m_scratch.clear();
                m_device->GetKnownUnreadable(firstSector, n * static_cast<uint64_t>(spc), m_scratch);
                for (const SectorRange& bad : m_scratch) {
                    // Only bad ranges starting inside the run count; each is turned into file byte
                    // offsets and clipped at the run's end.
                    if (bad.first < firstSector) continue;
                    const uint64_t from = offset + SectorBytes(bad.first - firstSector);
                    const uint64_t to = std::min(runEnd, from + SectorBytes(bad.count));
                    if (from < to) report.unreadableBytes += to - from;
                }
            }
        }
        offset = runEnd;
    }
    // The sums are clamped so that neither byte count exceeds the file's size.
    report.overwrittenBytes = std::min(report.overwrittenBytes, size);
    report.unreadableBytes = std::min(report.unreadableBytes, size);

    report.condition = DecideCondition(report.overwrittenBytes, report.unreadableBytes, size,
                                       (p->GetState() & kStateOverwritten) != 0);
    return report;
}

// Order decides: whole overwriting beats whole unreadability, and any overwriting or a
// newer-volume flag beats partial unreadability. A size of 0 is never Overwritten or Unreadable.
// Example: size 100, overwritten 10, unreadable 100 gives Unreadable.
FileCondition DecideCondition(uint64_t overwrittenBytes, uint64_t unreadableBytes, uint64_t size, bool newerVolume) {
    if (size > 0 && overwrittenBytes >= size) return FileCondition::Overwritten;
    if (size > 0 && unreadableBytes >= size) return FileCondition::Unreadable;
    if (overwrittenBytes > 0 || newerVolume) return FileCondition::PartlyOverwritten;
    if (unreadableBytes > 0) return FileCondition::PartlyUnreadable;
    return FileCondition::Good;
}

FileConditionCounts CountCheckedConditions(const CFileNode& top, CFileConditions& conditions) {
    FileConditionCounts counts{};
    std::vector<const CFileNode*> stack{&top};
    while (!stack.empty()) {
        const CFileNode* node = stack.back();
        stack.pop_back();
        for (const CFileNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) stack.push_back(c);
        const IFileProperties* p = node->GetProperties();
        // Only checked files are counted, indexed by the condition's enum value; folders are
        // walked but never counted.
        if (!p || p->IsDirectory() || p->GetCheckState() != kChecked) continue;
        ++counts[static_cast<size_t>(conditions.Of(*node).condition)];
    }
    return counts;
}

bool PassesConditionFilter(const FileConditionReport& report, ConditionFilter filter) {
    switch (filter) {
        case ConditionFilter::Any: return true;
        case ConditionFilter::Good: return report.condition == FileCondition::Good;
        // Readable ignores overwriting: a wholly overwritten file with no bad sectors passes.
        case ConditionFilter::Readable: return report.unreadableBytes == 0;
    }
    // Reached only for a filter value outside the enum.
    return true;
}

}  // namespace korvix::core
