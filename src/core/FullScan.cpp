// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/FullScan.h"

#include "search/full/ChosenTrees.h"
#include "search/full/IntelligentSearchController.h"
#include "search/full/PartitionRanking.h"
#include "search/raw/RAWSearchController.h"
#include "search/raw/RawTreeBuilder.h"

namespace korvix::core {

FullScanSession::FullScanSession(IStorageDev& disk, const ScanSettings& settings)
    : m_disk(disk),
      m_settings(settings),
      m_fat(m_settings),
      m_ntfs(m_settings),
      m_ownRawScanner(std::make_unique<CRAWSearchController>(m_settings)),
      m_ownRawServices(std::make_unique<CRawTreeBuilder>(m_settings)) {
    SetRawSearch(m_ownRawScanner.get(), m_ownRawServices.get());
}

FullScanSession::~FullScanSession() = default;

void FullScanSession::SetRawSearch(IFileSystemSearchController* scanner, IRawTreeBuilder* services) {
    m_rawScanner = scanner;
    m_rawServices = services;
}

bool FullScanSession::Run(IIntelligentSearchCallback& callback, const MessagePump& pump, const ScanRange& range) {
    m_scanners.clear();
    if (!m_settings.recoverRawFilesOnly || !m_rawScanner) {
        m_scanners.push_back(&m_fat);
        m_scanners.push_back(&m_ntfs);
    }
    if (m_rawScanner && m_settings.recoverRawFiles) m_scanners.push_back(m_rawScanner);
    CIntelligentSearchController container;
    container.SetDevice(&m_disk);
    container.SetRange(range.firstSector, range.lastSector);
    BadAreaPolicy policy;
    policy.maxRetries = m_settings.badAreaRetries;
    policy.timeBudgetMs = uint64_t{m_settings.badAreaTimeBudgetSeconds} * 1000;
    container.SetBadAreaPolicy(std::move(policy), m_settings.badAreaRetryInPlace);
    for (auto* scanner : m_scanners) {
        scanner->SetRawFileSet(&m_rawFiles);
        scanner->SetRawTreeBuilder(m_rawServices);
        container.AddController(scanner);
    }
    if (!container.Run(&callback, pump)) return false;
    m_statistics = container.GetStatistics();
    m_cancelled = container.WasCancelled();
    m_diskSectors = container.GetTotalSectors();
    m_unreadable = container.GetUnreadable();
    m_untried = container.GetUntried();
    m_partitions.clear();
    for (auto* scanner : m_scanners) scanner->CollectPartitions(m_partitions);
    RankPartitions(m_partitions);
    MarkSuggested(m_partitions, m_diskSectors);
    return true;
}

std::vector<size_t> FullScanSession::Suggested() const {
    std::vector<size_t> positions;
    for (size_t i = 0; i < m_partitions.size(); ++i)
        if (m_partitions[i]->suggested) positions.push_back(i);
    return positions;
}

CFileSystemNode* FullScanSession::RawOnlyRoot(IDIRBuildCallback& progress) {
    CFileSystemNode* top = CreateRootNode();
    if (CFileSystemNode* raw = m_rawServices->BuildRawTree(&m_disk, m_rawFiles, nullptr, &progress))
        top->AppendChild(raw);
    // The root keeps the whole tree's totals, as every other builder leaves them.
    top->RecountSelection();
    return top;
}

FoundTrees FullScanSession::BuildTrees(std::span<const size_t> positions, IDIRBuildCallback& progress,
                                       const MessagePump& pump) {
    FoundTrees out;
    if (positions.size() > kMaxChosenPartitions) {
        out.error = "choose no more than " + std::to_string(kMaxChosenPartitions) + " partitions";
        return out;
    }
    std::vector<const CSearchedPartitionInfo*> chosen;
    for (size_t position : positions) {
        if (position >= m_partitions.size()) {
            out.error = "no found partition " + std::to_string(position + 1);
            return out;
        }
        chosen.push_back(m_partitions[position].get());
    }
    const char* nothing = positions.empty() ? "no files were found on the disk by their contents"
                                            : "no files could be found in the chosen partitions";
    return RunTreeBuild(
        [&] {
            // Nothing but files found by signature: they alone, for the whole disk.
            if (m_partitions.empty() && m_rawServices) return RawOnlyRoot(progress);
            return BuildChosenTrees(m_scanners, chosen, &m_disk, &progress, &m_rawFiles, m_rawServices);
        },
        progress, pump, nothing);
}

FoundTrees FullScanSession::BuildRawTree(IDIRBuildCallback& progress, const MessagePump& pump) {
    constexpr const char* kNothing = "no files were found by their contents";
    if (!m_rawServices || m_rawFiles.empty()) {
        FoundTrees out;
        out.error = kNothing;
        return out;
    }
    return RunTreeBuild([&] { return RawOnlyRoot(progress); }, progress, pump, kNothing);
}

FoundTrees FullScanSession::RunTreeBuild(const std::function<CFileSystemNode*()>& build, IDIRBuildCallback& progress,
                                         const MessagePump& pump, const char* nothingFound) {
    FoundTrees out;
    FileSystemTreePtr root;
    if (!RunJobWithPump([&] { root.reset(build()); }, pump)) {
        out.error = "the tree build could not start";
        return out;
    }
    if (progress.CheckCancel() == kCallbackCancel) {
        out.status = JobStatus::Cancelled;
        out.error = kCancelledMessage;
        return out;
    }
    if (!root || !root->GetFirstChild()) {
        out.error = nothingFound;
        return out;
    }
    out.status = JobStatus::Done;
    out.tree = std::move(root);
    return out;
}

}  // namespace korvix::core
