// SPDX-License-Identifier: GPL-3.0-or-later
// Scan mode of the FAT directory builder: the tree of a volume the full scan
// found, from the directory clusters it saw. Each directory is read through
// its own found record; they are linked by their ".." entries, and what
// cannot be linked goes under a lost-directory folder.
#include "fs/fat/FATDirectoryBuilder.h"

#include <deque>

#include "fs/fat/FATBuildHelpers.h"
#include "fs/fat/FATDirEntry.h"
#include "fs/tree/BuilderTexts.h"

namespace korvix {
using namespace fatbuild;

// Returns a detached node that the caller must attach. Its state 0x29 includes the
// kStateRebuiltDir bit 0x08, so CorrectDeletedDirectories treats it as rebuilt.
CFileNode* CFATDirectoryBuilder::MakeRebuiltDirectory(uint32_t firstCluster, uint32_t parentCluster) {
    auto props = std::make_unique<CFATFileProperties>();
    props->SetName(NextRebuiltDirectoryName());
    props->SetAttributes(kAttrDirectory);
    props->SetState(kStateNamedRebuiltDir);
    props->SetFirstCluster(firstCluster);
    props->SetParentCluster(parentCluster);
    auto* node = new CFileNode();
    node->SetProperties(props.release());
    return node;
}

// Created once, on the first call, and appended to the root then. Later calls return the same
// cached node, so the folder is never added twice.
CFileNode* CFATDirectoryBuilder::LostDirFolder() {
    if (m_lostDir) return m_lostDir;
    auto props = std::make_unique<CFATFileProperties>();
    props->SetName(BuilderText(m_callback, kTextLostDir));
    props->SetAttributes(kAttrDirectory);
    props->SetState(kStateLostDirFolder);
    props->SetFirstCluster(kNoCluster);
    props->SetParentCluster(kNoCluster);
    m_lostDir = new CFileNode();
    m_lostDir->SetProperties(props.release());
    m_root->AppendChild(m_lostDir);
    return m_lostDir;
}

// Returns null when there is no device, when the geometry has zero sectors per cluster, or when
// the build is cancelled. Otherwise returns the handed-over tree.
CFileSystemNode* CFATDirectoryBuilder::BuildFATTreeFromScan(const FoundDirectoryList& found, int partitionIndex) {
    if (!m_device || m_geometry.sectorsPerCluster == 0) return nullptr;
    ResetBuildState();
    const uint32_t s = m_geometry.sectorsPerCluster;
    m_root = MakeRootNode(partitionIndex + 1);
    // A subdirectory is read through its own found record only, never from its entry.
    if (m_geometry.rootKnown) (void)ReadRoot();
    // The root is keyed under cluster 0, the value a FAT ".." entry holds for the root. A parent
    // cluster of 0 therefore finds the root in the linking pass.
    m_directories[0] = m_root;

    // The stage total counts every in-range record, with or without its own cluster. The first
    // loop steps once for each record with a cluster, and DisposeLostDirectories steps once for
    // each record without one.
    int inRange = 0;
    for (const auto& [sector, record] : found) inRange += InVolumeData(sector) ? 1 : 0;
    if (m_callback) (void)Report(m_callback->BeginStage(BuilderText(m_callback, kTextBuildingFilesToDir).c_str(), inRange));

    for (const auto& [sector, record] : found) {
        if (Cancelled()) break;
        // Records with no own cluster are left for DisposeLostDirectories.
        if (!InVolumeData(sector) || record.ownCluster == kNoCluster) continue;
        if (m_callback && Report(m_callback->StepBy(1)) == kCallbackCancel) break;
        const uint64_t offset = sector - m_geometry.dataStart;
        // The sector must be the first sector of the cluster the record names. With dataStart 1000
        // and s 8, sector 1016 gives offset 16 and cluster 16 / 8 + 2 = 4, so it is accepted only
        // when ownCluster is 4. Sector 1017 is rejected.
        if (offset % s != 0 || offset / s + 2 != record.ownCluster) continue;
        CFileNode*& node = m_directories[record.ownCluster];
        if (!node) node = MakeRebuiltDirectory(record.ownCluster, record.parentCluster);
        CFileNode* directory = node;  // the map may change while the chain is read
        // Only a failure caused by cancellation stops the loop; any other failed read moves on to
        // the next record.
        if (!ReadDirectoryChain(directory, record.ownCluster, false) && Cancelled()) break;
    }

    if (!Cancelled()) {
        CFileNode* lost = LostDirFolder();
        for (const auto& [cluster, node] : m_directories) {
            // Nodes that already have a parent are left where they are.
            if (node == m_root || node->GetParent()) continue;
            const uint32_t parentCluster = FatProperties(node)->GetParentCluster();
            CFileNode* target = lost;
            if (parentCluster != kNoCluster) {
                auto parent = m_directories.find(parentCluster);
                // Linking a node below itself would cut it off from the root.
                if (parent != m_directories.end() && !IsAncestorOrSelf(node, parent->second)) target = parent->second;
            }
            target->AppendChild(node);
        }
        // Runs after linking, so clusters read through chains are already recorded in m_visited.
        DisposeLostDirectories(found);
    }

    if (!Cancelled()) {
        std::deque<CFileNode*> queue{m_root};
        uint64_t done = 0;
        int reached = 0;
        while (!queue.empty()) {
            CFileNode* directory = queue.front();
            queue.pop_front();
            ++done;
            // The children are queued after the correction, so the nodes whose properties were
            // swapped are still visited.
            CorrectDeletedDirectories(directory);
            for (CFileNode* child = directory->GetFirstChild(); child; child = child->GetNextSibling()) {
                if (child->GetProperties() && child->GetProperties()->IsDirectory()) queue.push_back(child);
            }
            // This estimates the share done from the queue length. With 10 done and 30 queued it
            // gives 25. It can fall as the queue grows, so a step is reported only when it passes
            // the highest value so far, and never before 6 directories.
            const int progress = static_cast<int>(done * 100 / (done + queue.size()));
            if (done >= 6 && progress > reached) {
                reached = progress;
                if (m_callback && Report(m_callback->StepBy(1)) == kCallbackCancel) break;
            }
        }
    }
    // The stage is ended even on cancellation.
    if (m_callback) (void)Report(m_callback->EndStage());
    if (Cancelled()) {
        // On cancellation every node built so far is destroyed, so no partial tree is returned.
        DestroyAll();
        return nullptr;
    }
    return HandOverTree();
}

void CFATDirectoryBuilder::DisposeLostDirectories(const FoundDirectoryList& found) {
    const uint32_t s = m_geometry.sectorsPerCluster;
    // A zero or oversized cluster size disables this pass.
    if (s == 0 || s > m_chunkSectors) return;  // a cluster the buffer cannot hold
    for (const auto& [sector, record] : found) {
        if (!InVolumeData(sector) || record.ownCluster != kNoCluster) continue;
        if (m_callback && Report(m_callback->StepBy(1)) == kCallbackCancel) return;
        const uint64_t offset = sector - m_geometry.dataStart;
        if (offset % s != 0) continue;
        // Kept in 64 bits because offset / s + 2 may not fit in 32. Values at or above
        // kChainEndFrom are never looked up in m_visited, so they are always read.
        const uint64_t cluster = offset / s + 2;
        if (cluster < kChainEndFrom && m_visited.count(static_cast<uint32_t>(cluster))) continue;
        if (!m_device->ReadSectors(m_buffer.data(), sector, s)) continue;
        // Only one cluster is read and parsed, with no chain followed. The node always goes under
        // the lost-directory folder, whatever parent the record names.
        CFileNode* directory = MakeRebuiltDirectory(kNoCluster, record.parentCluster);
        LostDirFolder()->AppendChild(directory);
        (void)ParseDirectoryEntries(static_cast<size_t>(s) * kSectorSize, directory, true);
    }
}

void CFATDirectoryBuilder::CorrectDeletedDirectories(CFileNode* directory) {
    std::vector<CFileNode*> rebuilt;
    std::vector<CFileNode*> deletedEmpty;
    for (CFileNode* child = directory->GetFirstChild(); child; child = child->GetNextSibling()) {
        const CFATFileProperties* props = FatProperties(child);
        if (!props || !props->IsDirectory()) continue;
        // Tests a bit rather than an exact state, so kStateLostDirFolder (0x09) also counts as
        // rebuilt.
        if (props->GetState() & kStateRebuiltDir)
            rebuilt.push_back(child);
        else if ((props->GetState() & kStateDeleted) && !child->GetFirstChild())
            deletedEmpty.push_back(child);
    }
    for (CFileNode* b : deletedEmpty) {
        CFATFileProperties* bProps = FatProperties(b);
        for (auto a = rebuilt.begin(); a != rebuilt.end(); ++a) {
            CFATFileProperties* aProps = FatProperties(*a);
            if ((aProps->GetFirstCluster() & 0xFFFF) != bProps->GetFirstCluster()) continue;
            // The rebuilt contents take the deleted entry's name and times.
            bProps->SetFirstCluster(aProps->GetFirstCluster());
            (*a)->SetProperties(bProps);
            // After the swap, the node holding the contents shows the deleted entry's name, times
            // and deleted state, and the empty node carries the rebuilt properties.
            b->SetProperties(aProps);
            // Erasing invalidates `a`, so the loop must break at once. Each rebuilt directory is
            // matched at most once, and each deleted one takes the first match.
            rebuilt.erase(a);
            break;
        }
    }
}

}  // namespace korvix
