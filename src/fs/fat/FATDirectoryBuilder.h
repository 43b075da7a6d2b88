// SPDX-License-Identifier: GPL-3.0-or-later
// Builds the file tree of a FAT12/16/32 volume, deleted entries included.
//
// Partition mode reads the boot sector and the FATs and follows every
// directory from the root, breadth first. Scan mode starts from the
// directory clusters that a full scan found, links them by their ".."
// entries and gathers what cannot be linked under a lost-directory folder.
// Nothing is written to the device.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "fs/fat/ClusterRunBuilder.h"
#include "fs/fat/FATBootSector.h"
#include "fs/fat/FATFileProperties.h"
#include "fs/fat/TwoFATTable.h"
#include "fs/tree/DirBuildCallback.h"
#include "fs/tree/FileSystemNode.h"
#include "settings/ScanSettings.h"
#include "storage/IStorageDev.h"

namespace korvix {

/// A FAT partition to open: its index (for the root's name), first sector
/// and FATOpenFlags.
struct FATPartitionDescriptor {
    int partitionIndex = 0;
    uint64_t startSector = 0;
    uint32_t openFlags = 0;
};

/// The open flags for a volume the user opens: any boot-sector type, the
/// FAT32 backup boot sector, and the FAT copies the scan settings allow.
[[nodiscard]] uint32_t DefaultFATOpenFlags(const ScanSettings& settings);

/// A sector that looked like a directory cluster during a full scan.
struct FoundDirectoryRecord {
    uint64_t sector = 0;
    uint32_t ownCluster = kNoCluster;     ///< from its "." entry
    uint32_t parentCluster = kNoCluster;  ///< from its ".." entry
};
/// The found directories by sector, as the full scan keeps them.
using FoundDirectoryList = std::map<uint64_t, FoundDirectoryRecord>;

class CFATDirectoryBuilder {
public:
    /// `callback` may be null; `settings` is copied (the job's snapshot).
    CFATDirectoryBuilder(IDIRBuildCallback* callback, IStorageDev* device, const ScanSettings& settings);
    ~CFATDirectoryBuilder();
    CFATDirectoryBuilder(const CFATDirectoryBuilder&) = delete;
    CFATDirectoryBuilder& operator=(const CFATDirectoryBuilder&) = delete;

    /// Partition mode. The volume's file-system node, or null when there is
    /// no acceptable boot sector or the build was cancelled.
    [[nodiscard]] CFileSystemNode* BuildFATTree(const FATPartitionDescriptor& partition);

    /// Scan mode: the geometry and FAT pair the scanner settled on (the
    /// table is not owned and may be null).
    void SetGeometry(const FATGeometry& geometry, const IFATTable* table);
    [[nodiscard]] CFileSystemNode* BuildFATTreeFromScan(const FoundDirectoryList& found, int partitionIndex);

    /// One bit per cluster index (cluster - 2) that a live file's extents cover.
    [[nodiscard]] const std::vector<bool>& GetUsedClusters() const { return m_usedClusters; }

private:

    void ResetBuildState();
    [[nodiscard]] CFileSystemNode* MakeRootNode(int number);
    [[nodiscard]] CFileNode* MakeRebuiltDirectory(uint32_t firstCluster, uint32_t parentCluster);
    [[nodiscard]] CFileNode* LostDirFolder();
    [[nodiscard]] bool ReadRoot();
    [[nodiscard]] bool ReadDirectoryChain(CFileNode* node, uint32_t start, bool asRoot);
    [[nodiscard]] int64_t ParseDirectoryEntries(size_t length, CFileNode* node, bool stopAtInvalid);
    [[nodiscard]] bool AddDirectoryEntry(ByteSpan run, CFileNode* parent, bool stopAtInvalid);
    void DisposeLostDirectories(const FoundDirectoryList& found);
    void CorrectDeletedDirectories(CFileNode* directory);
    void ReviveContents(CFileNode* directory);
    void BuildBreadthFirst();
    void DestroyAll();
    [[nodiscard]] CFileSystemNode* HandOverTree();
    [[nodiscard]] bool Cancelled() const { return m_cancelled; }
    [[nodiscard]] int Report(int answer);
    [[nodiscard]] bool InVolumeData(uint64_t sector) const;

    IDIRBuildCallback* m_callback;  // non-owning
    IStorageDev* m_device;          // non-owning
    ScanSettings m_settings;
    FATGeometry m_geometry;
    const IFATTable* m_table = nullptr;
    std::unique_ptr<CTwoFATTable> m_ownedTable;
    bool m_cancelled = false;  // the callback answered kCallbackCancel
    std::map<uint32_t, CFileNode*> m_directories;  // first cluster -> directory node
    std::unordered_set<uint32_t> m_visited;        // clusters read as directory contents
    std::vector<bool> m_usedClusters;
    // Partition mode: directories whose entries are still to be read. Scan
    // mode reads each directory through its found record and queues none.
    std::deque<CFileNode*> m_queue;
    bool m_readSubdirectories = false;
    std::vector<uint8_t> m_buffer;
    uint64_t m_chunkSectors = 0;  // device sectors a directory read fills at most
    uint64_t m_heldSectors = 0;   // of the volume, from its start: the total cut where the device ends
    CFileSystemNode* m_root = nullptr;
    CFileNode* m_lostDir = nullptr;
};

/// Which of two entries for one directory cluster stands: 0 or more keeps
/// the existing one, negative lets the new one win.
[[nodiscard]] int CompareDuplicateDirectories(const CFATFileProperties& existing, const CFATFileProperties& newer);

/// Removes deleted directories that hold nothing and the earlier of two
/// adjacent small files that are the same file listed twice.
void PruneFATTree(CFileNode* root);

/// The next "DIR%d" name of the process (DIR0 first, never reset).
[[nodiscard]] std::u16string NextRebuiltDirectoryName();

}  // namespace korvix
