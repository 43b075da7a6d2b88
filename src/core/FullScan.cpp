// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/FullScan.h"

#include <algorithm>

#include "core/ScanStateFile.h"
#include "diag/Log.h"
#include "search/full/ChosenTrees.h"
#include "search/full/IntelligentSearchController.h"
#include "search/full/PartitionRanking.h"
#include "search/raw/RAWSearchController.h"
#include "search/raw/RawTreeBuilder.h"

namespace korvix::core {

/// Puts a saved pass back and writes checkpoints as the pass goes on.
class SessionCheckpoint final : public IScanCheckpoint {
public:
    // m_last starts at construction. Unless the pass stops sooner, the first checkpoint is written
    // one interval after this object is made.
    explicit SessionCheckpoint(FullScanSession& session) : m_session(session), m_last(Clock::now()) {}

    // m_scannedFirst is set to the pass's first sector before anything else, because Run uses it
    // for the finished range. No saved state, or nothing scanned in it, returns true with empty
    // lists, and the pass starts from nothing.
    bool Restore(uint64_t firstBlock, uint64_t endBlock, ScanStatistics& statistics,
                 std::vector<SectorRange>& done, std::vector<SectorRange>& bad) override {
        constexpr uint64_t kBlock = CIntelligentSearchController::kBlockSectors;
        m_session.m_scannedFirst = firstBlock * kBlock;
        done.clear();
        bad.clear();
        const ScanState* saved = m_session.m_saved.get();
        if (!saved || saved->scanned.empty()) return true;
        // What the pass finished with lies in its blocks, whole blocks each
        // (the disk's last block may be short).
        const uint64_t diskSectors = saved->device.sectors;
        // The pass's end is clipped to the disk's size, since the last block may run past it.
        const uint64_t passEnd = std::min(endBlock * kBlock, diskSectors);
        for (const auto& [first, end] : saved->scanned) {
            // Each saved range must start on a block edge at or after the pass's first block. It
            // must end on a block edge or at the disk's last sector, and not past passEnd. Any
            // other range refuses the whole state.
            if (first < firstBlock * kBlock || end > passEnd || first % kBlock != 0 ||
                (end % kBlock != 0 && end != diskSectors))
                return false;
            // Saved ranges are end-exclusive pairs; the pass takes a first sector and a count.
            done.push_back({first, end - first});
        }
        // The scanners load only after every range has passed. A false here makes the pass fail,
        // and Run then blames the state's scanners' part.
        if (!m_session.LoadScanners(saved->scanners)) return false;
        statistics = saved->statistics;
        // The decoder keeps these inside `scanned`.
        bad = saved->unreadable;
        return true;
    }

    // Writes at most once per interval. When stopping, it writes regardless. The statistics are
    // copied into the session first because WriteState reads them from there. The state is marked
    // unfinished and carries no untried list.
    void AtBlockEdge(const std::vector<SectorRange>& done, const std::vector<SectorRange>& bad,
                     const ScanStatistics& statistics, bool stopping) override {
        const auto now = Clock::now();
        if (!stopping && now - m_last < m_session.m_checkpointInterval) return;
        m_last = now;
        m_session.m_statistics = statistics;
        (void)m_session.WriteState(false, done, bad, {});
    }

private:
    using Clock = std::chrono::steady_clock;
    FullScanSession& m_session;
    Clock::time_point m_last;
};

// Members are made in declaration order, so m_settings is copied before the FAT and NTFS scanners
// and the own signature objects are built from it. The own pair is plugged in until SetRawSearch
// replaces it.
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

// Only the pointers change. The own scanner and builder stay alive, and UseSettings renews them
// only while they are the ones plugged in.
void FullScanSession::SetRawSearch(IFileSystemSearchController* scanner, IRawTreeBuilder* services) {
    m_rawScanner = scanner;
    m_rawServices = services;
}

void FullScanSession::SetStateFile(std::string path, std::chrono::milliseconds interval) {
    m_statePath = std::move(path);
    m_checkpointInterval = interval;
}

void FullScanSession::SetDeviceNames(std::string model, std::string serial) {
    m_model = std::move(model);
    m_serial = std::move(serial);
}

// A scanner or builder plugged in from outside keeps the settings it was made with.
void FullScanSession::UseSettings(const ScanSettings& settings) {
    m_settings = settings;  // the FAT and NTFS scanners read this record
    // The signature search copies its settings: make it anew with these.
    if (m_rawScanner == m_ownRawScanner.get()) {
        m_ownRawScanner = std::make_unique<CRAWSearchController>(m_settings);
        m_rawScanner = m_ownRawScanner.get();
    }
    if (m_rawServices == m_ownRawServices.get()) {
        m_ownRawServices = std::make_unique<CRawTreeBuilder>(m_settings);
        m_rawServices = m_ownRawServices.get();
    }
}

// Writes one part per scanner, in m_scanners order, tagged with its search kind. LoadScanners
// depends on that same count and order.
void FullScanSession::SaveScanners(std::vector<std::pair<int, std::vector<uint8_t>>>& out) const {
    out.clear();
    for (const auto* scanner : m_scanners) {
        StateWriter w;
        scanner->SaveState(w);
        out.emplace_back(scanner->GetSearchKind(), std::move(w.Data()));
    }
}

// Refuses a count or kind mismatch, a load that fails, or bytes left over. Scanners before the
// failing one keep what they loaded, so Run starts them over with BeginScan.
bool FullScanSession::LoadScanners(const std::vector<std::pair<int, std::vector<uint8_t>>>& parts) {
    if (parts.size() != m_scanners.size()) return false;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].first != m_scanners[i]->GetSearchKind()) return false;
        StateReader r(parts[i].second);
        if (!m_scanners[i]->LoadState(r) || !r.Done()) return false;
    }
    return true;
}

// m_identity is set by Run only when a state path is given, which is the only case in which this
// is called. Empty ranges are dropped, and the rest become end-exclusive pairs. A failed write is
// logged and kept in m_stateProblem, and the scan goes on.
bool FullScanSession::WriteState(bool finished, const std::vector<SectorRange>& scanned,
                                 const std::vector<SectorRange>& unreadable, const std::vector<SectorRange>& untried) {
    ScanState state;
    state.device = *m_identity;
    state.finished = finished;
    state.firstSector = m_range.firstSector;
    state.lastSector = m_range.lastSector;
    state.settings = m_settings;
    for (const SectorRange& r : scanned)
        if (r.count != 0) state.scanned.emplace_back(r.first, r.first + r.count);
    state.unreadable = unreadable;
    state.untried = untried;
    state.statistics = m_statistics;
    SaveScanners(state.scanners);
    const std::vector<uint8_t> bytes = EncodeScanState(state);
    std::string error;
    if (!WriteFileAtomically(m_statePath, bytes, error)) {
        LogWarningA("Full scan: no checkpoint: %s", error.c_str());
        m_stateProblem = error;
        return false;
    }
    return true;
}

// Partitions come from every scanner in turn. They are then ranked as one list, and the suggested
// set is marked against the disk's size.
void FullScanSession::Finish() {
    m_partitions.clear();
    for (auto* scanner : m_scanners) scanner->CollectPartitions(m_partitions);
    RankPartitions(m_partitions);
    MarkSuggested(m_partitions, m_diskSectors);
}

// The error, state problem, state use and saved state of a previous run are cleared first.
bool FullScanSession::Run(IIntelligentSearchCallback& callback, const MessagePump& pump, const ScanRange& askedRange) {
    m_error.clear();
    m_stateProblem.clear();
    m_stateUse = StateUse::None;
    m_unreadableKnown = true;
    m_saved.reset();
    ScanRange range = askedRange;
    if (!m_statePath.empty()) {
        m_identity = std::make_unique<DeviceIdentity>(IdentifyDevice(m_disk, m_model, m_serial));
        std::vector<uint8_t> bytes;
        std::string error;
        // A failed read with an empty error means there is no file yet, and the scan starts new. A
        // failed read with an error refuses the run.
        if (ReadStateFile(m_statePath, bytes, error)) {
            auto saved = std::make_unique<ScanState>();
            std::string reason;
            // CompareDevice returns an empty reason when the device matches, so the same string
            // serves both checks.
            if (!DecodeScanState(bytes, *saved, reason) ||
                !(reason = CompareDevice(saved->device, *m_identity)).empty()) {
                m_error = m_statePath + " refused: " + reason;
                return false;
            }
            // The default range of 0 to UINT64_MAX counts as no range given. Any other range must
            // equal the saved one.
            const bool rangeGiven = askedRange.firstSector != 0 || askedRange.lastSector != UINT64_MAX;
            if (rangeGiven && (askedRange.firstSector != saved->firstSector || askedRange.lastSector != saved->lastSector)) {
                m_error = m_statePath + " refused: it holds a scan of other sectors";
                return false;
            }
            range = {saved->firstSector, saved->lastSector};
            // How hard to try bad areas is this run's choice: the state
            // does not keep it.
            ScanSettings settings = saved->settings;
            settings.badAreaRetries = m_settings.badAreaRetries;
            settings.badAreaTimeBudgetSeconds = m_settings.badAreaTimeBudgetSeconds;
            settings.badAreaRetryInPlace = m_settings.badAreaRetryInPlace;
            UseSettings(settings);
            m_saved = std::move(saved);
        } else if (!error.empty()) {
            m_error = error;
            return false;
        }
        m_stateUse = !m_saved ? StateUse::Started : m_saved->finished ? StateUse::Reopened : StateUse::Continued;
    }
    m_range = range;
    m_scanners.clear();
    // Raw-only drops the FAT and NTFS scanners only when a signature scanner exists. The order
    // FAT, NTFS, raw is the order of saved parts.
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
    // The value is widened to 64 bits before multiplying, so large budgets in seconds do not
    // overflow.
    policy.timeBudgetMs = uint64_t{m_settings.badAreaTimeBudgetSeconds} * 1000;
    container.SetBadAreaPolicy(std::move(policy), m_settings.badAreaRetryInPlace);
    for (auto* scanner : m_scanners) {
        scanner->SetRawFileSet(&m_rawFiles);
        scanner->SetRawTreeBuilder(m_rawServices);
        container.AddController(scanner);
    }
    // A finished state is opened without a pass. BeginScan must come before LoadScanners. On a
    // load failure it runs again, to clear what was partly loaded.
    if (m_saved && m_saved->finished) {
        // The results as saved: no pass, no read of the disk.
        for (auto* scanner : m_scanners) {
            scanner->SetDevice(&m_disk);
            scanner->SetBlockSize(static_cast<int>(CIntelligentSearchController::kBlockSectors));
            scanner->BeginScan();
        }
        if (!LoadScanners(m_saved->scanners)) {
            for (auto* scanner : m_scanners) scanner->BeginScan();
            m_error = m_statePath + " refused: its scanners' part does not decode";
            return false;
        }
        m_statistics = m_saved->statistics;
        m_unreadable = m_saved->unreadable;
        m_untried = m_saved->untried;
        m_unreadableKnown = m_saved->unreadableKept;
        uint64_t lost = 0;
        for (const SectorRange& r : m_unreadable) lost += r.count;
        // The unread count is taken from the saved list: ranges of 8 and 3 sectors give 11.
        m_statistics[kStatUnreadSectors] = lost;
        m_cancelled = false;
        m_diskSectors = m_saved->device.sectors;
        Finish();
        return true;
    }
    // The checkpoint lives on the stack for the whole pass. It is attached only when there is a
    // state file.
    SessionCheckpoint checkpoint(*this);
    if (!m_statePath.empty()) container.SetCheckpoint(&checkpoint);
    if (!container.Run(&callback, pump)) {
        // With a saved state, a pass that cannot start means Restore refused it.
        m_error = m_saved ? m_statePath + " refused: its scanners' part does not decode" : "the full scan could not start";
        return false;
    }
    m_statistics = container.GetStatistics();
    m_cancelled = container.WasCancelled();
    m_diskSectors = container.GetTotalSectors();
    m_unreadable = container.GetUnreadable();
    m_untried = container.GetUntried();
    // A cancelled pass writes no finished state here.
    if (!m_statePath.empty() && !m_cancelled) {
        constexpr uint64_t kBlock = CIntelligentSearchController::kBlockSectors;
        // The pass reads whole blocks: to the end of the last sector's.
        const uint64_t end = range.lastSector / kBlock >= m_diskSectors / kBlock
                                 ? m_diskSectors
                                 : (range.lastSector / kBlock + 1) * kBlock;
        // One range runs from the pass's first block to end, or none when end is not past it.
        const std::vector<SectorRange> scanned =
            end > m_scannedFirst ? std::vector<SectorRange>{{m_scannedFirst, end - m_scannedFirst}} : std::vector<SectorRange>{};
        (void)WriteState(true, scanned, m_unreadable, m_untried);
    }
    // The saved state is dropped, so the next Run reads the file again.
    m_saved.reset();
    Finish();
    return true;
}

std::vector<size_t> FullScanSession::Suggested() const {
    std::vector<size_t> positions;
    for (size_t i = 0; i < m_partitions.size(); ++i)
        if (m_partitions[i]->suggested) positions.push_back(i);
    return positions;
}

// When BuildRawTree returns null, the root has no children, and RunTreeBuild reports nothing
// found.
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
    // Every check is made before any build. The positions in messages count from 1.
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
    // No build is started when there are no signature files.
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
    // False means the job never started. The root takes ownership of whatever build returns.
    if (!RunJobWithPump([&] { root.reset(build()); }, pump)) {
        out.error = "the tree build could not start";
        return out;
    }
    // A cancel is checked after the build. A tree built before it is freed along with root.
    if (progress.CheckCancel() == kCallbackCancel) {
        out.status = JobStatus::Cancelled;
        out.error = kCancelledMessage;
        return out;
    }
    // A root without children counts as nothing found.
    if (!root || !root->GetFirstChild()) {
        out.error = nothingFound;
        return out;
    }
    out.status = JobStatus::Done;
    out.tree = std::move(root);
    return out;
}

}  // namespace korvix::core
