// SPDX-License-Identifier: GPL-3.0-or-later
// The order in which a scan reads a disk that may be failing. A read that
// fails is not retried in place: its block is set aside, the following
// blocks are skipped (more of them while errors continue), and the rest of
// the disk is read first. Only then are the set-aside blocks read again,
// sector by sector from both ends inwards, with a bounded number of tries
// per sector and a time budget, so that a dying disk gives up its good
// areas before it is worn further on its bad ones.
//
// The planner holds what the scan has done as sector ranges (read, failed,
// skipped), so that a scan's state can be saved and resumed.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "storage/IStorageDev.h"

namespace korvix {

struct BadAreaPolicy {
    /// How many times the return to a bad area may try each of its sectors
    /// (the first failed read of its block aside); 0 never returns.
    uint32_t maxRetries = 1;
    /// Time the return to the bad areas may take in all, in milliseconds.
    uint64_t timeBudgetMs = 600'000;
    /// The most blocks one skip jumps over.
    uint64_t maxSkipBlocks = 64;
    /// Milliseconds of a steady clock; null: the system's steady clock.
    std::function<uint64_t()> nowMs;
};

class ScanReadPlanner {
public:
    /// Blocks [firstBlock, endBlock) of `blockSectors` sectors over a device
    /// of `deviceSectors` sectors (the last block may be shorter).
    ScanReadPlanner(uint64_t firstBlock, uint64_t endBlock, uint64_t blockSectors, uint64_t deviceSectors,
                    BadAreaPolicy policy);

    /// First pass: the next block to read, in ascending order past the
    /// skipped ones; false once the first pass is over.
    [[nodiscard]] bool NextBlock(uint64_t& block) const;
    /// What the whole read of `block` (the one NextBlock named) gave: a
    /// failure sets the block aside and skips ahead.
    void BlockRead(uint64_t block, bool complete);

    /// The blocks set aside or skipped, ascending: the return pass's work.
    [[nodiscard]] std::vector<uint64_t> DeferredBlocks() const;
    /// Return pass: reads what it can of deferred `block` from `device` into
    /// `buffer` (one block), within the tries and the time left; sectors
    /// not read are zeros. Sectors the device already knows unreadable are
    /// not asked for. Answers how many sectors were read.
    uint64_t RecoverBlock(IStorageDev& device, uint64_t block, uint8_t* buffer);
    /// Whether the return pass's time is used up (it starts at the first
    /// RecoverBlock).
    [[nodiscard]] bool OutOfTime() const;

    /// Sectors that were tried and could not be read, ascending, merged.
    [[nodiscard]] const std::vector<SectorRange>& Bad() const { return m_bad; }
    /// Sectors skipped and never tried (the budget ran out first).
    [[nodiscard]] std::vector<SectorRange> Untried() const;
    /// Bad and untried sectors together: what the scan could not read.
    [[nodiscard]] uint64_t UnreadSectors() const;

    /// The state, for saving a scan part-way: the first pass's next block
    /// and skip, and the ranges read, set aside and skipped.
    struct State {
        uint64_t nextBlock = 0;
        uint64_t skipBlocks = 0;
        std::vector<SectorRange> done;      ///< read whole in the first pass, or recovered
        std::vector<SectorRange> failed;    ///< blocks whose whole read failed, not yet returned to
        std::vector<SectorRange> skipped;   ///< blocks skipped, not yet tried
        std::vector<SectorRange> bad;       ///< sectors tried and lost
    };
    [[nodiscard]] State Save() const;
    void Restore(const State& state);

    /// Sectors finished with: read, or tried to the end of their retries.
    /// Whole blocks, as a checkpoint saves them.
    [[nodiscard]] std::vector<SectorRange> Finished() const;
    /// Picks up a pass saved as its finished sectors (see Finished): those
    /// are not read again. The first pass goes on after the last finished
    /// block; the blocks before it that are not wholly finished (set aside
    /// or skipped when the pass was saved) wait for the return pass as
    /// untried. `bad`: the sectors of `finished` the saved pass could not
    /// read; they stay lost (and counted) without being tried again.
    void ResumeFrom(const std::vector<SectorRange>& finished, const std::vector<SectorRange>& bad = {});

private:
    [[nodiscard]] SectorRange BlockRange(uint64_t block) const;
    [[nodiscard]] uint64_t Now() const;
    bool TryRead(IStorageDev& device, uint64_t sector, uint8_t* into);

    uint64_t m_firstBlock;
    uint64_t m_endBlock;
    uint64_t m_blockSectors;
    uint64_t m_deviceSectors;
    BadAreaPolicy m_policy;
    uint64_t m_next;       // first pass: the next block
    uint64_t m_skip = 0;   // blocks the next failure skips (0: none yet)
    std::vector<SectorRange> m_done, m_failed, m_skipped, m_bad;  // sector ranges
    bool m_returnStarted = false;
    uint64_t m_returnStart = 0;
};

/// Appends [first, first + count) to ascending ranges, merging neighbours.
void AddSectorRange(std::vector<SectorRange>& ranges, SectorRange range);
/// Removes [first, first + count) from ascending merged ranges.
void RemoveSectorRange(std::vector<SectorRange>& ranges, SectorRange range);

}  // namespace korvix
