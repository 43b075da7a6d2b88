// SPDX-License-Identifier: GPL-3.0-or-later
// A node that stands for a whole file system (a partition, the "Raw Files"
// folder, the root of everything): where the volume lies, its kind, its
// label and running totals of its files and of the files checked for
// recovery.
#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fs/tree/FileNode.h"
#include "fs/tree/FileSystemType.h"

namespace korvix {

/// Counts of files (never directories) in a subtree.
struct FileSelectionStats {
    uint32_t files = 0;
    uint32_t checkedFiles = 0;
    uint64_t totalSize = 0;
    uint64_t checkedSize = 0;
    uint32_t compressedFiles = 0;
    uint32_t checkedCompressedFiles = 0;
    uint32_t encryptedFiles = 0;
    uint32_t checkedEncryptedFiles = 0;

    bool operator==(const FileSelectionStats&) const = default;
};

class CFileSystemNode : public CFileNode {
public:
    static constexpr size_t kDescriptorSize = 264;
    static constexpr size_t kMaxLabelLength = 40;

    ~CFileSystemNode() override = default;

    [[nodiscard]] int IsFileSystemNode() const override { return 1; }
    /// Its own layout (does not walk up); always 1.
    int GetVolumeLayout(uint64_t& startSector, int& sectorsPerCluster) const override;
    [[nodiscard]] int GetFileSystemType() const override { return m_fileSystemType; }
    virtual void SetVolumeLayout(uint64_t startSector, int sectorsPerCluster);
    virtual void SetFileSystemType(int type) { m_fileSystemType = type; }
    virtual int GetDescriptor(std::array<uint8_t, kDescriptorSize>& out) const;
    virtual int SetDescriptor(const std::array<uint8_t, kDescriptorSize>& in);

    /// Sets the check state of `node` (kUnchecked, kPartlyChecked, kChecked,
    /// or kToggle) and, unless `onlyThisNode`, of its whole subtree; then
    /// settles the ancestors' states and the totals of every file-system node
    /// on the way up. Always 1.
    virtual int SetCheckState(CFileNode* node, bool onlyThisNode, uint8_t state);
    /// Checks each of `nodes` not checked yet, with its subtree, ending as
    /// SetCheckState(node, false, kToggle) one after the other would; but
    /// each folder above them is settled once, so that checking n files of
    /// one folder costs n steps rather than n². Always 1.
    int CheckNodes(std::span<CFileNode* const> nodes);
    /// The node's properties' SetMark; 0 with no node or properties.
    virtual uint8_t SetMark(CFileNode* node, uint8_t value);
    virtual int GetSelectionStats(FileSelectionStats& out) const;
    /// Recounts the totals over the whole subtree without changing any state.
    virtual int RecountSelection();

    /// Stores at most 40 characters; an empty text means no label.
    void SetVolumeLabel(std::u16string_view label);
    /// The label, or null when there is none.
    [[nodiscard]] const char16_t* GetVolumeLabel() const;

    /// Which clusters the volume's file system holds in use, as its reader
    /// found them (FAT entries not free, the NTFS or exFAT allocation
    /// bitmap): bit c % 8 of byte c / 8 for the cluster at start sector +
    /// c × sectors per cluster; `clusters` bits at most are meaningful.
    void SetClusterAllocation(std::vector<uint8_t> bitmap, uint64_t clusters) {
        m_allocation = std::move(bitmap);
        m_allocationClusters = std::min<uint64_t>(clusters, m_allocation.size() * 8ull);
    }
    /// Empty when the reader did not know it.
    [[nodiscard]] std::span<const uint8_t> GetClusterAllocation() const { return m_allocation; }
    [[nodiscard]] uint64_t GetAllocationClusters() const { return m_allocationClusters; }

private:
    friend void ApplySelectionDelta(CFileSystemNode&, const FileSelectionStats&, bool);

    FileSelectionStats m_stats;
    std::array<uint8_t, kDescriptorSize> m_descriptor{};
    uint64_t m_startSector = 0;
    int m_sectorsPerCluster = 0;
    int m_fileSystemType = kFsUnknown;
    std::optional<std::u16string> m_volumeLabel;
    std::vector<uint8_t> m_allocation;
    uint64_t m_allocationClusters = 0;
};

/// The totals of the subtree below and including `node`, as they stand.
[[nodiscard]] FileSelectionStats CountSelection(const CFileNode* node);

/// The state a directory takes from its direct children: unchecked when none
/// is checked or partly checked, checked when all are checked, else partly.
[[nodiscard]] uint8_t CheckStateFromChildren(const CFileNode& node);

}  // namespace korvix
