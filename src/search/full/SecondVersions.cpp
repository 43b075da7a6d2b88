// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/full/SecondVersions.h"

#include <algorithm>
#include <map>
#include <vector>

#include "fs/fat/FATFileProperties.h"
#include "fs/tree/FileSystemType.h"
#include "search/full/TypedFiles.h"
#include "storage/IStorageDev.h"

namespace korvix {
namespace {

// Raw files are keyed by their start sector modulo 65536, so an entry's data sector finds every
// candidate sharing its low 16 bits with one multimap lookup.
constexpr uint64_t kKeyModulus = 65536;
constexpr uint32_t kLowWordClusters = 0xFFFF;  // what a first cluster's low word alone can name

// A node counts as a folder when it has children, has no properties at all, or its properties say
// directory, so a propertyless leaf is never collected as a file.
bool IsFolder(const CFileNode* node) {
    const IFileProperties* properties = node->GetProperties();
    return node->GetFirstChild() || !properties || properties->IsDirectory();
}

// Every file below `volume`, depth first in child order, outside "Raw Files".
std::vector<CFileNode*> CollectFiles(CFileNode* volume) {
    std::vector<CFileNode*> files;
    std::vector<CFileNode*> stack;
    auto pushChildren = [&stack](CFileNode* parent) {
        // Pushed last child first, so that they pop in list order.
        const size_t base = stack.size();
        for (CFileNode* c = parent->GetFirstChild(); c; c = c->GetNextSibling()) stack.push_back(c);
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(base), stack.end());
    };
    pushChildren(volume);
    while (!stack.empty()) {
        CFileNode* node = stack.back();
        stack.pop_back();
        if (!IsFolder(node)) {
            files.push_back(node);
            continue;
        }
        // Folders of type kFsRaw are not descended, which keeps the "Raw Files" folder and
        // everything below it out of the list.
        if (node->GetFileSystemType() == kFsRaw) continue;
        pushChildren(node);
    }
    return files;
}

}  // namespace

// The marker goes before the last dot only, so "A.B.TXT" becomes "A.B#2.TXT" and ".X" becomes
// "#2.X".
std::u16string SecondVersionName(std::u16string_view name) {
    const size_t dot = name.rfind(u'.');
    std::u16string result(name);
    result.insert(dot == std::u16string_view::npos ? result.size() : dot, u"#2");
    return result;
}

size_t AddSecondVersions(CFileNode* volume, const CSearchedPartitionInfo& partition, const RawFileSet& files,
                         const IRawTreeBuilder& types) {
    const uint64_t spc = partition.sectorsPerCluster;
    // Only FAT32 splits the first cluster into two words.
    if (!volume || spc == 0 || partition.fileSystemType != kFsFat32) return 0;
    const uint64_t end = partition.EndSector();
    std::multimap<uint64_t, const CRawFileInfo*> byLowBits;
    // Only RAW files that start strictly after dataStart and no later than the end sector are
    // keyed; the set is walked in rising start order, so within one key the multimap keeps them in
    // rising order too.
    for (auto it = files.upper_bound(partition.dataStart); it != files.end() && (*it)->startSector <= end; ++it)
        byLowBits.emplace((*it)->startSector % kKeyModulus, it->get());
    if (byLowBits.empty()) return 0;

    size_t added = 0;
    for (CFileNode* file : CollectFiles(volume)) {
        auto* properties = dynamic_cast<CFATFileProperties*>(file->GetProperties());
        IDataRunList* runs = properties ? properties->GetDataRunList() : nullptr;
        // Entries without a first run, or whose first run has a negative start, give no data
        // sector and are skipped.
        if (!runs || runs->Runs().empty() || runs->Runs().front().start < 0) continue;
        // A live entry, or one whose high word is still set, kept its whole
        // first cluster: its chain is the file, and a copy would be invented.
        if (!properties->IsEntryDeleted() || properties->GetFirstCluster() > kLowWordClusters) continue;
        const std::u16string_view name(properties->GetName(), static_cast<size_t>(properties->GetNameLength()));
        const int type = RawTypeOfName(types, name);
        if (type == IRawTreeBuilder::kNoRawType) continue;
        // Runs count clusters from cluster 2 at dataStart: with dataStart 32768, run start 10 and
        // 8 sectors per cluster, the data sector is 32848, so a raw file found at 98384 shares its
        // key.
        const uint64_t dataSector = partition.dataStart + static_cast<uint64_t>(runs->Runs().front().start) * spc;

        // Each copy is inserted after the previous one, so the copies follow the entry in rising
        // start-sector order.
        CFileNode* behind = file;
        auto [it, last] = byLowBits.equal_range(dataSector % kKeyModulus);
        for (; it != last; ++it) {
            const CRawFileInfo& raw = *it->second;
            // A raw file at the entry's own data sector is the entry's data itself, not a second
            // version, and a raw file of another type is no match.
            if (raw.startSector == dataSector || raw.fileType != type) continue;
            auto copy = properties->CopyWithoutRuns();
            copy->SetName(SecondVersionName(name));
            auto copyRuns = std::make_unique<CFATDataRunList>();
            const uint64_t clusterBytes = spc * kSectorSize;
            // The copy's run starts at the raw file's cluster relative to dataStart (rounded down)
            // and spans the entry's size rounded up to whole clusters: 5000 bytes with 4096-byte
            // clusters gives 2 clusters.
            copyRuns->AddRun(static_cast<int64_t>((raw.startSector - partition.dataStart) / spc),
                             (properties->GetSize() + clusterBytes - 1) / clusterBytes);
            copy->SetRunList(std::move(copyRuns));
            // The properties are released to the new node, and the node is placed among the
            // entry's siblings.
            auto* node = new CFileNode;
            node->SetProperties(copy.release());
            file->GetParent()->InsertChildAfter(behind, node);
            behind = node;
            ++added;
        }
    }
    return added;
}

}  // namespace korvix
