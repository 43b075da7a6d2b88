// SPDX-License-Identifier: GPL-3.0-or-later
// Builds the file tree of an exFAT volume from its entry sets, deleted files
// and folders included. Live folders are read first, breadth first from the
// root; deleted folders after them, so that a folder cluster a live folder
// took over is read as the live one. Nothing is written to the device.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "fs/exfat/ExFATClusterRuns.h"
#include "fs/exfat/ExFATEntrySet.h"
#include "fs/exfat/ExFATVolume.h"
#include "fs/tree/DirBuildCallback.h"
#include "fs/tree/FileSystemNode.h"
#include "platform/WorkerJob.h"
#include "storage/PartitionDevice.h"

namespace korvix {

struct ExFATPartition {
    uint64_t startSector = 0;  ///< first sector of the volume on the device
    uint64_t sectorCount = 0;  ///< sectors from the start that the volume may use; 0: to the device's end
    int index = 0;             ///< the root is named "<index + 1> exFAT"
};

class CExFATTreeBuilder {
public:
    /// `callback` may be null; `device` must outlive the build.
    CExFATTreeBuilder(IDIRBuildCallback* callback, IStorageDev& device);
    ~CExFATTreeBuilder();
    CExFATTreeBuilder(const CExFATTreeBuilder&) = delete;
    CExFATTreeBuilder& operator=(const CExFATTreeBuilder&) = delete;

    /// The volume's file-system node, or null when the volume is not
    /// recognised or the build was cancelled. The caller frees it with FreeTree.
    [[nodiscard]] CFileSystemNode* Build(const ExFATPartition& partition);

    /// Entry sets turned into nodes by the last build (live and deleted).
    [[nodiscard]] uint64_t GetEntrySetCount() const { return m_entrySets; }

private:
    struct PendingDirectory {
        CFileNode* node;
        uint32_t firstCluster;
        bool noFatChain;
        uint64_t dataLength;  ///< 0 for the root: its chain alone says how long it is
        bool deleted;
    };

    [[nodiscard]] bool ReadDirectory(const PendingDirectory& directory);
    [[nodiscard]] std::vector<uint32_t> DirectoryClusters(const PendingDirectory& directory);
    void AddEntry(const PendingDirectory& parent, const ExFATEntrySet& set);
    [[nodiscard]] bool Report(int answer);

    IDIRBuildCallback* m_callback;  // non-owning
    IStorageDev& m_device;
    std::unique_ptr<CPartitionDevice> m_window;
    ExFATVolume m_volume;
    std::unique_ptr<ExFATHeap> m_heap;
    std::vector<bool> m_visited;  ///< heap clusters already read as folder contents
    std::deque<PendingDirectory> m_live;
    std::deque<PendingDirectory> m_deleted;
    uint64_t m_entrySets = 0;
    bool m_cancelled = false;
};

/// Builds the tree on a worker thread while the calling thread runs `pump`.
/// Null when there is no exFAT volume at the start sector or the build was
/// cancelled. The caller frees the tree with FreeTree.
[[nodiscard]] CFileSystemNode* BuildExFATTree(const ExFATPartition& partition, IStorageDev& device,
                                              IDIRBuildCallback* callback, const MessagePump& pump = {});

}  // namespace korvix
