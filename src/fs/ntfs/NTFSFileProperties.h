// SPDX-License-Identifier: GPL-3.0-or-later
// What one NTFS file record says about its file, and how it is made from the
// record's attributes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fs/ntfs/ExtensionRecords.h"
#include "fs/ntfs/NTFSRecordSet.h"
#include "fs/tree/StoredFileProperties.h"

namespace korvix {

/// State bits of the synthetic folders of orphans.
inline constexpr uint8_t kStateLostFilesFolder = 0x08;
inline constexpr uint8_t kStateLostGroupFolder = 0x20;

class CNTFSFileProperties final : public CStoredFileProperties {
public:
    static constexpr size_t kMaxNameLength = 260;

    CNTFSFileProperties() = default;
    /// A synthetic folder (no record behind it).
    CNTFSFileProperties(std::u16string_view name, uint16_t attributes, uint8_t state);

    [[nodiscard]] int64_t GetRecordSector() const { return m_recordSector; }
    /// The record's number in the $MFT; -1 when not known.
    [[nodiscard]] int64_t GetRecordNumber() const { return m_recordNumber; }
    void SetRecordNumber(int64_t number) { m_recordNumber = number; }
    /// How many names (hard links) of the record are listed, each a node of
    /// its own folder sharing the record's data; 1 for a file of one name.
    [[nodiscard]] uint32_t GetLinkCount() const { return m_linkCount; }
    void SetLinkCount(uint32_t count) { m_linkCount = count; }
    /// For the node of a named data stream ("file:stream"): the stream's
    /// name; empty for a file's own (unnamed) data.
    [[nodiscard]] const std::u16string& GetStreamName() const { return m_streamName; }
    void SetName(std::u16string_view name) { m_name = std::u16string(name.substr(0, kMaxNameLength)); }
    /// The same file under another of its names: a copy with its own run list.
    [[nodiscard]] std::unique_ptr<CNTFSFileProperties> CloneAsLink(std::u16string_view name) const;
    [[nodiscard]] const std::vector<ExtensionRecordRef>& GetExtensionRecords() const { return m_extensions; }
    void SetExtensionRecords(std::vector<ExtensionRecordRef> refs) { m_extensions = std::move(refs); }

private:
    friend std::unique_ptr<CNTFSFileProperties> MakeNTFSFileProperties(int64_t, CNTFSRecordSet&, uint32_t,
                                                                        int64_t*);
    friend std::unique_ptr<CNTFSFileProperties> MakeNTFSStreamProperties(const CNTFSFileProperties&, CNTFSRecordSet&,
                                                                          std::u16string_view);

    int64_t m_recordSector = -1;
    int64_t m_recordNumber = -1;
    uint32_t m_linkCount = 1;
    std::u16string m_streamName;
    std::vector<ExtensionRecordRef> m_extensions;
};

/// Every name of a record that names a file to a user: the $FILE_NAMEs of
/// the base and extension records, without the short (DOS-only) aliases, each
/// (parent, name) once, in record order. A record with only short names
/// gives those.
[[nodiscard]] std::vector<NTFSFileName> CollectLinkNames(CNTFSRecordSet& set);

/// The names of the named $DATA streams of a record set, each once, in record order.
[[nodiscard]] std::vector<std::u16string> NamedDataStreams(CNTFSRecordSet& set);

/// The properties of the named data stream `stream` of `file` (whose records
/// `set` holds): named "file:stream", with the stream's size and data, the
/// file's times. Null when the stream has no data attribute.
[[nodiscard]] std::unique_ptr<CNTFSFileProperties> MakeNTFSStreamProperties(const CNTFSFileProperties& file,
                                                                             CNTFSRecordSet& set,
                                                                             std::u16string_view stream);

/// The properties of the file whose records `set` holds, or null when the
/// record is not valid or has no usable name. `parent`, when given, receives
/// the parent record number chosen from the $FILE_NAMEs. `sectorsPerCluster`
/// turns a size that cannot be real into the size of the file's clusters.
[[nodiscard]] std::unique_ptr<CNTFSFileProperties> MakeNTFSFileProperties(int64_t recordSector, CNTFSRecordSet& set,
                                                                           uint32_t sectorsPerCluster,
                                                                           int64_t* parent = nullptr);

}  // namespace korvix
