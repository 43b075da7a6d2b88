// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a found file is likely intact, from what the engine knows without
// reading the file: which of a deleted file's clusters are in use again
// (the volume's allocation map as its reader found it, and the runs of the
// live files of the same tree), and which of its sectors the device already
// knows it cannot read.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "fs/tree/FileNode.h"
#include "storage/IStorageDev.h"

namespace korvix::core {

enum class FileCondition : uint8_t {
    Good,               ///< nothing known against it
    PartlyOverwritten,  ///< deleted, and some of its clusters are in use again
    Overwritten,        ///< deleted, and every cluster of its bytes is in use again
    PartlyUnreadable,   ///< some of its sectors cannot be read
    Unreadable,         ///< none of its sectors can be read
};

/// "good", "partly overwritten", "overwritten", "partly unreadable", "unreadable".
[[nodiscard]] const char* FileConditionName(FileCondition condition);

struct FileConditionReport {
    FileCondition condition = FileCondition::Good;
    uint64_t overwrittenBytes = 0;  ///< of the file's bytes, those in clusters in use again
    uint64_t unreadableBytes = 0;   ///< of the file's bytes, those in sectors known unreadable
};

/// The condition that `overwrittenBytes` and `unreadableBytes` of a file of
/// `size` bytes give; `newerVolume`: a newer volume uses some of its clusters.
[[nodiscard]] FileCondition DecideCondition(uint64_t overwrittenBytes, uint64_t unreadableBytes, uint64_t size,
                                            bool newerVolume);

/// The conditions of the files of one tree. Each volume's map of clusters in
/// use is made once, on the first file asked about; then a file costs one
/// look-up per run. The tree and the device must outlive this object; it
/// reads nothing from the device (GetKnownUnreadable costs no read).
class CFileConditions {
public:
    /// `device` is what the tree's runs address (may be null: nothing is
    /// then known unreadable).
    explicit CFileConditions(IStorageDev* device);
    ~CFileConditions();
    CFileConditions(const CFileConditions&) = delete;
    CFileConditions& operator=(const CFileConditions&) = delete;

    /// Good for folders, resident data and nodes without properties.
    /// Overwritten applies to deleted files only (a live file owns its
    /// clusters), and to files whose volume a newer one was made over.
    [[nodiscard]] FileConditionReport Of(const CFileNode& file);

private:
    struct VolumeMap;
    [[nodiscard]] VolumeMap& MapOf(const CFileNode& volume);

    IStorageDev* m_device;  // non-owning
    std::unordered_map<const CFileNode*, std::unique_ptr<VolumeMap>> m_volumes;
    std::vector<SectorRange> m_scratch;
};

inline constexpr size_t kFileConditionCount = 5;
/// Files per condition, indexed by FileCondition.
using FileConditionCounts = std::array<int, kFileConditionCount>;

/// The conditions of the files below `top` checked for recovery (what a
/// recovery of the check states as they stand saves).
[[nodiscard]] FileConditionCounts CountCheckedConditions(const CFileNode& top, CFileConditions& conditions);

/// Which files `recover --only` keeps.
enum class ConditionFilter {
    Any,
    Good,      ///< nothing against them
    Readable,  ///< no byte known unreadable (overwritten ones included)
};
[[nodiscard]] bool PassesConditionFilter(const FileConditionReport& report, ConditionFilter filter);

}  // namespace korvix::core
