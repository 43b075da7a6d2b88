// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/quick/LostPartitionSearcher.h"

#include <algorithm>

#include "diag/Log.h"
#include "search/quick/PartitionSearchAccordingTo240Head.h"
#include "search/quick/PartitionSearchAccordingTo255Head.h"
#include "search/quick/PartitionSearchCustomTracksAndSectors.h"
#include "search/quick/PartitionSearchMiBAligned.h"

namespace korvix {

// With a null device the total is 0, and RunHere then finishes without probing.
void LostPartitionSearcher::SetDevice(IStorageDev* device) {
    m_device = device;
    m_totalSectors = device ? device->GetSectorCount() : 0;
}

// Null checkers are dropped; the order of adding is the order CheckSector is tried, and the first
// checker that accepts a sector ends its probe.
void LostPartitionSearcher::AddChecker(IPartitionFileSystemSearchController* checker) {
    if (checker) m_checkers.push_back(checker);
}

// Order matters: NextPosition gives a tie to the earlier generator, and the custom-geometry
// generator is added only when both heads and sectors per track are nonzero.
void LostPartitionSearcher::SetupAlgorithms(uint64_t heads, uint64_t sectorsPerTrack) {
    m_algorithms.push_back(std::make_unique<CPartitionSearchAccordingTo255Head>(m_totalSectors));
    m_algorithms.push_back(std::make_unique<CPartitionSearchAccordingTo240Head>(m_totalSectors));
    if (heads > 0 && sectorsPerTrack > 0)
        m_algorithms.push_back(
            std::make_unique<CPartitionSearchCustomTracksAndSectors>(heads, sectorsPerTrack, m_totalSectors));
    m_algorithms.push_back(std::make_unique<CPartitionSearchMiBAligned>(m_totalSectors));
}

// The search runs on a job through RunJobWithPump; false means only that the job could not be
// started.
bool LostPartitionSearcher::Run(IPartitionSearchCallback* callback, const MessagePump& pump) {
    if (RunJobWithPump([this, callback] { RunHere(callback); }, pump)) return true;
    LogErrorA("Cannot start the quick search thread");
    return false;
}

// Example: after probing 63, a generator whose next position is 63 is advanced past it before
// comparing. With no generators, or all of them exhausted, kNoMorePositions is returned, which
// ends the main loop.
uint64_t LostPartitionSearcher::NextPosition(bool first, uint64_t last) {
    // Positions that several generators share are taken once: each generator
    // first moves past what was probed already, then the smallest wins (the
    // earliest generator on a tie).
    IPartitionSearchAlgorithm* best = nullptr;
    for (auto& algorithm : m_algorithms) {
        if (!first)
            while (algorithm->PeekCylinderStart() <= last) (void)algorithm->NextCylinderStart();
        if (!best || algorithm->PeekCylinderStart() < best->PeekCylinderStart()) best = algorithm.get();
    }
    return best ? best->NextCylinderStart() : kNoMorePositions;
}

namespace {
// After a failed read, the next 2048 sectors of probes are deferred; each further failure doubles
// the span up to 1 GiB, and a good read resets it.
constexpr uint64_t kFirstSkipSectors = 2048;        // 1 MiB
constexpr uint64_t kMaxSkipSectors = 2048ull << 10;  // 1 GiB
constexpr size_t kMaxDeferredProbes = 1 << 20;
constexpr int kGiveUpAfterFailures = 64;  // in a row, when coming back
}  // namespace

void LostPartitionSearcher::Probe(uint64_t position, IPartitionSearchCallback* callback) {
    // A failing disk is not worn probe by probe through a bad area: the
    // probes just after a failure wait until the rest of the disk is done.
    if (!m_returning && position < m_skipUntil && m_deferred.size() < kMaxDeferredProbes) {
        m_deferred.push_back(position);
        return;
    }
    ++m_probes;
    if (!m_device->ReadSectors(m_sector.data(), position, 1)) {
        ++m_failedProbes;
        if (!m_returning) {
            // Failures at 1000 and then at 5000 (probes in 1000..3047 deferred) leave a span of
            // 4096 sectors, deferring probes up to 9096.
            m_skip = m_skip == 0 ? kFirstSkipSectors : std::min(m_skip * 2, kMaxSkipSectors);
            // The span is cut so that position plus span cannot wrap past 64 bits.
            m_skipUntil = position + std::min(m_skip, UINT64_MAX - position);
        }
        return;
    }
    // While deferred probes are being read, the skip state is left unchanged.
    if (!m_returning) m_skip = 0;
    for (IPartitionFileSystemSearchController* checker : m_checkers) {
        // The record is cleared before each checker so fields from an earlier checker cannot carry
        // over.
        m_record = LostPartitionRecord{};
        if (!checker->CheckSector(m_sector, position, m_record)) continue;
        // A start reached twice, e.g. as a position and as a track-step probe, is reported once
        // and no other checker is tried.
        if (!m_reportedStarts.insert(position).second) return;
        LogInfoA("Quick search: %s volume at sector %llu, %llu sectors", FileSystemTypeName(m_record.fileSystem),
             static_cast<unsigned long long>(position), static_cast<unsigned long long>(m_record.sectorCount));
        // Every generator hears of the volume so that chain-following ones can add the places
        // where the next partition may begin.
        for (auto& algorithm : m_algorithms) algorithm->NoteFoundVolume(position, m_record.sectorCount);
        if (callback) callback->PartitionFound(m_record);
        return;
    }
}

void LostPartitionSearcher::ProbeDeferred(IPartitionSearchCallback* callback) {
    // With m_returning set, Probe reads each deferred position rather than deferring it again.
    m_returning = true;
    int failuresInARow = 0;
    for (; m_deferredDone < m_deferred.size(); ++m_deferredDone) {
        if (callback && callback->IsCancelled()) break;
        // A long run of failures is a dead area: what is left of it stays unread.
        if (failuresInARow >= kGiveUpAfterFailures) break;
        const uint64_t failed = m_failedProbes;
        Probe(m_deferred[m_deferredDone], callback);
        // A probe failed when it raised the failure counter; any good read restarts the run of
        // failures.
        failuresInARow = m_failedProbes != failed ? failuresInARow + 1 : 0;
        if (callback) callback->PumpMessages();
    }
    if (m_failedProbes != 0)
        LogInfoA("Quick search: %llu probes could not be read, %llu near them not tried",
                 static_cast<unsigned long long>(m_failedProbes),
                 static_cast<unsigned long long>(m_deferred.size() - m_deferredDone));
}

void LostPartitionSearcher::RunHere(IPartitionSearchCallback* callback) {
    m_done = false;
    m_skip = m_skipUntil = m_failedProbes = 0;
    m_deferred.clear();
    m_deferredDone = 0;
    m_returning = false;
    if (!m_device) {
        m_done = true;
        return;
    }
    for (auto* checker : m_checkers) checker->SetDevice(m_device);
    // The custom-geometry generator is a CPartitionSearchCylinders, so its kind alone makes the
    // cast hold.
    uint64_t trackStep = 0;  // the disk's own sectors per track: one more probe a track after each position
    for (auto& algorithm : m_algorithms)
        if (algorithm->GetAlgorithmKind() == kSearchCustomGeometry)
            trackStep = static_cast<CPartitionSearchCylinders&>(*algorithm).GetSectorsPerTrack();
    // On a disk of larger LBAs a track counts in those LBAs too.
    constexpr uint64_t kSectorsPerTrack = 63;
    // Example: with m_lbaScale 8 and no custom geometry, each position also probes 63 × 8 = 504
    // sectors further on.
    const uint64_t lbaTrackStep = m_lbaScale > 1 ? (trackStep != 0 ? trackStep : kSectorsPerTrack) * m_lbaScale : 0;
    for (auto* checker : m_checkers) checker->BeginSearch();

    uint64_t total = 0;
    // Positions shared by several generators count once for each of them here, so the progress
    // range can exceed the probes made.
    for (auto& algorithm : m_algorithms) total += algorithm->GetCylinderCount();
    if (callback) {
        callback->BeginProgress(0, total);
        callback->SetStep(1);
    }
    bool first = true;
    uint64_t last = 0;
    for (;;) {
        if (callback && callback->IsCancelled()) break;
        if (callback) {
            callback->Tick();
            callback->PumpMessages();
        }
        const uint64_t position = NextPosition(first, last);
        // Running past the device, including kNoMorePositions, ends the main pass; only then are
        // the deferred probes read and EndSearch called, never after a cancel.
        if (position >= m_totalSectors) {
            ProbeDeferred(callback);
            for (auto* checker : m_checkers) checker->EndSearch();
            break;
        }
        Probe(position, callback);
        if (callback) callback->PumpMessages();
        // position is below m_totalSectors here, so the subtraction cannot wrap, and the
        // comparison keeps position plus step on the device without overflow.
        if (trackStep != 0 && trackStep < m_totalSectors - position)
            Probe(position + trackStep, callback);
        if (lbaTrackStep != 0 && lbaTrackStep < m_totalSectors - position)
            Probe(position + lbaTrackStep, callback);
        first = false;
        last = position;
    }
    m_done = true;
}

}  // namespace korvix
