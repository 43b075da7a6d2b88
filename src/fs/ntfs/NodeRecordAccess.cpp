// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/ntfs/NodeRecordAccess.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "diag/Log.h"
#include "fs/ntfs/ClusterReader.h"
#include "fs/ntfs/NTFSBootSector.h"
#include "fs/ntfs/NTFSFileProperties.h"
#include "fs/ntfs/NTFSLayout.h"
#include "fs/ntfs/RecordRead.h"

namespace korvix {


// Needs NTFS properties of a file with a known record sector. Copy mode gives the set its own
// copy, because bytes is local and ends on return; extension records come from those stored in the
// properties.
std::unique_ptr<CNTFSRecordSet> OpenNodeRecordSet(const CFileNode& node, IStorageDev& device) {
    if (node.IsFileSystemNode()) return nullptr;
    const auto* p = dynamic_cast<const CNTFSFileProperties*>(node.GetProperties());
    if (!p || p->IsDirectory() || p->GetRecordSector() < 0) return nullptr;
    std::vector<uint8_t> bytes;
    if (!ReadFileRecordAt(device, static_cast<uint64_t>(p->GetRecordSector()), bytes)) {
        LogInfoA("NTFS: cannot read the record at sector %lld", static_cast<long long>(p->GetRecordSector()));
        return nullptr;
    }
    auto set = std::make_unique<CNTFSRecordSet>(bytes, p->GetRecordSector(), &device, p->GetExtensionRecords(),
                                                CFileRecordView::Mode::Copy);
    if (!set->IsValid()) return nullptr;
    return set;
}

// The files are gathered first and the stream nodes inserted afterwards, so the walk never meets
// the new nodes; only files without a stream name and with a record sector are taken, at any
// depth.
size_t AddNamedStreamNodes(CFileNode* root, IStorageDev& device) {
    std::vector<CFileNode*> files;
    for (std::vector<CFileNode*> stack{root}; !stack.empty();) {
        CFileNode* node = stack.back();
        stack.pop_back();
        for (CFileNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
            const auto* p = dynamic_cast<const CNTFSFileProperties*>(c->GetProperties());
            if (c->GetFirstChild()) stack.push_back(c);
            if (p && !p->IsDirectory() && p->GetStreamName().empty() && p->GetRecordSector() >= 0) files.push_back(c);
        }
    }
    size_t added = 0;
    for (CFileNode* file : files) {
        auto set = OpenNodeRecordSet(*file, device);
        if (!set) continue;
        const auto& props = dynamic_cast<const CNTFSFileProperties&>(*file->GetProperties());
        // after moves to each new node so that streams keep their order right behind the file:
        // file, file:a, file:b.
        CFileNode* after = file;
        for (const std::u16string& stream : NamedDataStreams(*set)) {
            auto p = MakeNTFSStreamProperties(props, *set, stream);
            if (!p) continue;
            auto* node = new CFileNode;
            node->SetProperties(p.release());
            // The file was found as a child, so it has a parent.
            file->GetParent()->InsertChildAfter(after, node);
            after = node;
            ++added;
        }
    }
    return added;
}

// A resident value must have exactly valueLength bytes and fit. A non-resident one is read through
// its decoded runs, no more than buffer.size() bytes.
bool ReadAttributeValue(const NTFSAttribute& a, IStorageDev& device, uint64_t volumeStart, uint32_t sectorsPerCluster,
                        std::span<uint8_t> buffer, size_t& length) {
    length = 0;
    if (!a.nonResident) {
        const ByteSpan value = a.Value();
        if (value.size() != a.valueLength || value.size() > buffer.size()) return false;
        std::copy(value.begin(), value.end(), buffer.begin());
        length = value.size();
        return true;
    }
    std::vector<NTFSRun> runs;
    const ByteSpan pairs = a.MappingPairs();
    if (!DecodeRunList(pairs, a.firstVcn, runs)) return false;
    std::vector<uint8_t> bytes;
    if (!ReadRuns(device, volumeStart, sectorsPerCluster, runs, buffer.size(), bytes)) return false;
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    // No mapping pairs means no clusters, so the value counts as empty. Example: realSize 100 from
    // a 4096-byte read gives length 100; realSize 5000 with 4096 bytes read gives 4096.
    const uint64_t realSize = pairs.empty() ? 0 : a.realSize;
    // Only bytes that were read count, even when the runs stopped early.
    length = static_cast<size_t>(std::min<uint64_t>(realSize, bytes.size()));
    return true;
}

namespace {

bool VolumeLayoutOf(const CFileNode& node, uint64_t& start, uint32_t& sectorsPerCluster) {
    int spc = 0;
    // Fails when the node has no layout or its sectors per cluster lie outside
    // 1..kMaxNtfsClusterSectors.
    if (!node.GetVolumeLayout(start, spc) || spc <= 0 || static_cast<uint32_t>(spc) > kMaxNtfsClusterSectors) return false;
    sectorsPerCluster = static_cast<uint32_t>(spc);
    return true;
}

}  // namespace

bool ReadResidentData(const CFileNode& node, IStorageDev& device, std::span<uint8_t> buffer, size_t& length) {
    length = 0;
    auto set = OpenNodeRecordSet(node, device);
    if (!set) return false;
    // A stream's node reads its own named $DATA; a file's, the unnamed one.
    const auto* p = dynamic_cast<const CNTFSFileProperties*>(node.GetProperties());
    const std::u16string stream = p ? p->GetStreamName() : std::u16string();
    // Takes the first $DATA that fits the node: the unnamed one for a file, the one of the same
    // name for a stream. A non-resident match ends the search with false.
    for (int n = 0;; ++n) {
        const auto located = set->FindAttribute(kAttrTypeData, n);
        if (!located) return false;
        if (stream.empty() ? located->attribute.IsNamed() : located->attribute.Name() != stream) continue;
        if (located->attribute.nonResident) return false;
        // A resident value needs no volume layout, so 0 and 1 are passed.
        return ReadAttributeValue(located->attribute, device, 0, 1, buffer, length);
    }
}

bool ReadEFSMetadata(const CFileNode& node, IStorageDev& device, std::span<uint8_t> buffer, size_t& length) {
    length = 0;
    auto set = OpenNodeRecordSet(node, device);
    if (!set) return false;
    // Only the first $LOGGED_UTILITY_STREAM is read; the node's volume layout is needed for a
    // non-resident one.
    const auto located = set->FindAttribute(kAttrTypeLoggedUtilityStream, 0);
    uint64_t start = 0;
    uint32_t spc = 0;
    if (!located || !VolumeLayoutOf(node, start, spc)) return false;
    const NTFSAttribute& a = located->attribute;
    if (!ReadAttributeValue(a, device, start, spc, buffer, length)) return false;
    // The first 8 bytes, little-endian, must equal the value's size; a value cut by the buffer
    // still passes when those bytes were read. Example: realSize 6000 with 4096 bytes read
    // compares the stored 6000 with 6000.
    const uint64_t expected = a.nonResident ? a.realSize : a.valueLength;
    if (length < 8 || LoadU64LE(ByteSpan(buffer.data(), length), 0) != expected) {
        LogInfoA("NTFS: $EFS stream of the record at sector %lld does not hold its own size",
             static_cast<long long>(set->Sector()));
        length = 0;
        return false;
    }
    return true;
}

}  // namespace korvix
