// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/ntfs/NTFSFileProperties.h"

#include <algorithm>

#include "fs/ntfs/NTFSLayout.h"
#include "fs/ntfs/NoneResidentNTFSDataRunList.h"
#include "fs/ntfs/ResidentNTFSDataRunList.h"
#include "storage/IStorageDev.h"

namespace korvix {

// The name is cut to kMaxNameLength UTF-16 units.
CNTFSFileProperties::CNTFSFileProperties(std::u16string_view name, uint16_t attributes, uint8_t state)
    : CStoredFileProperties(std::u16string(name.substr(0, kMaxNameLength)), attributes, state) {}

// Fields are copied one by one. The run list is rebuilt from its concrete type, so each link owns
// a copy of its own. A run list of any other type leaves the clone without one.
std::unique_ptr<CNTFSFileProperties> CNTFSFileProperties::CloneAsLink(std::u16string_view name) const {
    auto p = std::make_unique<CNTFSFileProperties>(name, m_attributes, m_state);
    p->m_size = m_size;
    p->m_creationTime = m_creationTime;
    p->m_modificationTime = m_modificationTime;
    p->m_accessTime = m_accessTime;
    p->m_recordSector = m_recordSector;
    p->m_recordNumber = m_recordNumber;
    p->m_linkCount = m_linkCount;
    p->m_streamName = m_streamName;
    p->m_extensions = m_extensions;
    if (const auto* r = dynamic_cast<const CResidentNTFSDataRunList*>(m_runList.get()))
        p->m_runList = std::make_unique<CResidentNTFSDataRunList>(*r);
    else if (const auto* n = dynamic_cast<const CNoneResidentNTFSDataRunList*>(m_runList.get()))
        p->m_runList = std::make_unique<CNoneResidentNTFSDataRunList>(*n);
    return p;
}

namespace {

// Hard links are few; a damaged list may repeat a name without end.
constexpr int kMaxLinkNames = 1024;
// The $FILE_NAME namespace value of a short, DOS-only alias.
constexpr uint8_t kDosNamespace = 2;
// Streams and their extents are few; a damaged record set may repeat without end.
constexpr int kMaxStreamAttributes = 4096;

// Returns the n-th $FILE_NAME across the base and extension records. It gives none when the
// attribute is missing or does not parse.
std::optional<NTFSFileName> FileNameOf(CNTFSRecordSet& set, int n) {
    const auto a = set.FindAttribute(kAttrTypeFileName, n);
    return a ? ParseFileName(a->attribute) : std::nullopt;
}

}  // namespace

std::vector<NTFSFileName> CollectLinkNames(CNTFSRecordSet& set) {
    std::vector<NTFSFileName> names, shortNames;
    // The walk stops at the first index with no attribute, but skips names that do not parse or
    // are empty. Short names go to their own list, deduplicated by (parent record, name). That
    // list is returned only when no other name exists.
    for (int n = 0; n < kMaxLinkNames; ++n) {
        const auto a = set.FindAttribute(kAttrTypeFileName, n);
        if (!a) break;
        auto fn = ParseFileName(a->attribute);
        if (!fn || fn->name.empty()) continue;
        std::vector<NTFSFileName>& into = fn->nameSpace == kDosNamespace ? shortNames : names;
        const bool seen = std::any_of(into.begin(), into.end(), [&](const NTFSFileName& x) {
            return x.ParentRecord() == fn->ParentRecord() && x.name == fn->name;
        });
        if (!seen) into.push_back(std::move(*fn));
    }
    return names.empty() ? shortNames : names;
}

std::vector<std::u16string> NamedDataStreams(CNTFSRecordSet& set) {
    std::vector<std::u16string> names;
    // A stream whose extents lie in several $DATA attributes is listed once, at its first
    // attribute.
    for (int n = 0; n < kMaxStreamAttributes; ++n) {
        const auto located = set.FindAttribute(kAttrTypeData, n);
        if (!located) break;
        std::u16string name = located->attribute.Name();
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
    return names;
}

std::unique_ptr<CNTFSFileProperties> MakeNTFSStreamProperties(const CNTFSFileProperties& file, CNTFSRecordSet& set,
                                                              std::u16string_view stream) {
    std::u16string name(file.GetName());
    name += u':';
    name += stream;
    auto p = std::make_unique<CNTFSFileProperties>(name, 0, file.GetState());
    p->m_streamName = std::u16string(stream);
    p->m_creationTime = file.GetCreationTime();
    p->m_modificationTime = file.GetModificationTime();
    p->m_accessTime = file.GetAccessTime();
    p->m_recordSector = file.GetRecordSector();
    p->m_recordNumber = file.GetRecordNumber();
    p->m_extensions = file.GetExtensionRecords();
    std::vector<NTFSRun> runs;
    uint64_t validDataLength = UINT64_MAX;
    bool found = false;
    // Every $DATA is walked and those named `stream` are kept. A resident one returns at once with
    // its value's sector and offset. Non-resident extents have their runs gathered, and an extent
    // whose mapping pairs do not decode is skipped.
    for (int n = 0; n < kMaxStreamAttributes; ++n) {
        const auto located = set.FindAttribute(kAttrTypeData, n);
        if (!located) break;
        const NTFSAttribute& a = located->attribute;
        if (a.Name() != stream) continue;
        found = true;
        if (a.flags & kAttrFlagCompressed) p->m_attributes |= kAttrCompressed;
        if (!a.nonResident) {
            p->m_runList = std::make_unique<CResidentNTFSDataRunList>(
                located->recordSector, static_cast<uint32_t>(a.offset + a.valueOffset));
            p->m_size = a.valueLength;
            return p;
        }
        if (!DecodeRunList(a.MappingPairs(), a.firstVcn, runs)) continue;
        // The size and valid-data length come only from the extent that starts at VCN 0.
        if (a.firstVcn == 0) {
            p->m_size = a.realSize;
            validDataLength = a.initializedSize;
        }
    }
    // Null only when no $DATA has this name. A stream found with no decoded runs is still
    // returned, without a run list.
    if (!found) return nullptr;
    if (!runs.empty()) {
        // Extents can come from several records in any order, so the runs are sorted by VCN. The
        // stable sort keeps equal VCNs in the order they were found.
        std::stable_sort(runs.begin(), runs.end(), [](const NTFSRun& x, const NTFSRun& y) { return x.vcn < y.vcn; });
        p->m_runList = std::make_unique<CNoneResidentNTFSDataRunList>(runs, validDataLength);
    }
    return p;
}

std::unique_ptr<CNTFSFileProperties> MakeNTFSFileProperties(int64_t recordSector, CNTFSRecordSet& set,
                                                            uint32_t sectorsPerCluster, int64_t* parent) {
    if (!set.IsValid()) return nullptr;
    const auto fn0 = FileNameOf(set, 0);
    const auto fn1 = FileNameOf(set, 1);
    // The second $FILE_NAME wins only when its namespace is 1. For example, a DOS name first
    // (namespace 2) and a long name second (namespace 1) gives the long name.
    const bool useFn1 = fn1 && fn1->nameSpace == 1;
    const std::optional<NTFSFileName>& source = useFn1 ? fn1 : fn0;
    const std::optional<NTFSFileName>& other = useFn1 ? fn0 : fn1;
    if (!source || source->name.empty()) return nullptr;
    if (parent) {
        // The name's own link decides where the file hangs; the other name
        // only stands in when the first points into the metadata records.
        *parent = source->ParentRecord();
        // For example, if the source's parent is 3 (below the root, 5) and the other name's parent
        // is 40, the file hangs under 40.
        if (*parent < kRootRecordNumber && other && other->ParentRecord() >= kRootRecordNumber)
            *parent = other->ParentRecord();
    }

    auto p = std::make_unique<CNTFSFileProperties>();
    p->m_name = source->name.substr(0, CNTFSFileProperties::kMaxNameLength);
    if (source->flags & kFileNameDirectory) p->m_attributes |= kAttrDirectory;
    p->m_size = source->realSize;
    // Without a parsable $STANDARD_INFORMATION, all three times fall back to the $FILE_NAME
    // creation time.
    p->m_creationTime = p->m_modificationTime = p->m_accessTime = source->creationTime;
    if (const auto si = set.FindAttribute(kAttrTypeStandardInformation, 0)) {
        if (const auto info = ParseStandardInformation(si->attribute)) {
            p->m_creationTime = info->creationTime;
            p->m_modificationTime = info->modificationTime;
            p->m_accessTime = info->accessTime;
            // Only the read-only, hidden, system and archive bits are taken from the file
            // attributes.
            p->m_attributes |= static_cast<uint16_t>(info->fileAttributes & (kAttrReadOnly | kAttrHidden |
                                                                              kAttrSystem | kAttrArchive));
        }
    }
    // A base record not marked in use makes the file deleted.
    if (!set.BaseHeader().InUse()) p->m_state |= kStateDeleted;

    std::vector<NTFSRun> runs;
    uint64_t validDataLength = UINT64_MAX;
    // Only unnamed $DATA counts. The first resident one wins: it clears the runs gathered so far
    // and ends the walk, so a run list is built below only when no resident value was found.
    for (int n = 0;; ++n) {
        const auto located = set.FindAttribute(kAttrTypeData, n);
        if (!located) break;
        const NTFSAttribute& a = located->attribute;
        if (a.IsNamed()) continue;
        if (a.flags & kAttrFlagCompressed) p->m_attributes |= kAttrCompressed;
        if (a.flags & kAttrFlagEncrypted) p->m_attributes |= kAttrEncrypted;
        if (!a.nonResident) {
            p->m_runList = std::make_unique<CResidentNTFSDataRunList>(
                located->recordSector, static_cast<uint32_t>(a.offset + a.valueOffset));
            p->m_size = a.valueLength;
            runs.clear();
            break;
        }
        if (!DecodeRunList(a.MappingPairs(), a.firstVcn, runs)) continue;
        // The stream's own size: $FILE_NAME sizes in the record go stale.
        if (a.firstVcn == 0) {
            p->m_size = a.realSize;
            validDataLength = a.initializedSize;
        }
    }
    if (!p->m_runList && !runs.empty()) {
        std::stable_sort(runs.begin(), runs.end(), [](const NTFSRun& x, const NTFSRun& y) { return x.vcn < y.vcn; });
        p->m_runList = std::make_unique<CNoneResidentNTFSDataRunList>(runs, validDataLength);
    }
    // A file both encrypted and compressed keeps only the encrypted bit.
    if ((p->m_attributes & kAttrCompressed) && (p->m_attributes & kAttrEncrypted)) p->m_attributes = static_cast<uint16_t>(p->m_attributes & ~kAttrCompressed);
    p->m_recordSector = recordSector;
    p->m_extensions = set.Extensions();
    // A size with its top bit set reads as negative and is replaced by the clusters of the runs.
    // For example, 10 clusters at 8 sectors per cluster give 10 × 8 × kSectorSize bytes.
    if (static_cast<int64_t>(p->m_size) < 0 && p->m_runList && !p->m_runList->IsResident())
        p->m_size = SumRunLengths(runs) * sectorsPerCluster * kSectorSize;
    return p;
}

}  // namespace korvix
