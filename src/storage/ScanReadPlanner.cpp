// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/ScanReadPlanner.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace korvix {

// Cutting out any overlap first keeps the list disjoint, so after the insert at the first range
// not starting before it only the two touching neighbours can need merging; the right one is
// merged before the left, so `it` is still valid when the left merge runs. Example: {0,4},{8,2}
// plus {4,4} inserts between them, merges right into {4,6}, then left into {0,10}.
void AddSectorRange(std::vector<SectorRange>& ranges, SectorRange range) {
    if (range.count == 0) return;
    RemoveSectorRange(ranges, range);
    auto it = std::lower_bound(ranges.begin(), ranges.end(), range.first,
                               [](const SectorRange& r, uint64_t at) { return r.first < at; });
    it = ranges.insert(it, range);
    // Merge with the neighbours that now touch it.
    if (it + 1 != ranges.end() && it->first + it->count == (it + 1)->first) {
        it->count += (it + 1)->count;
        ranges.erase(it + 1);
    }
    if (it != ranges.begin() && (it - 1)->first + (it - 1)->count == it->first) {
        (it - 1)->count += it->count;
        ranges.erase(it);
    }
}

// Rebuilds the list, keeping the part of a range before the removed span and the part after it;
// one range split in two adds an entry, hence the reserve of one more. Example: {0,10} minus {3,2}
// gives {0,3},{5,5}.
void RemoveSectorRange(std::vector<SectorRange>& ranges, SectorRange range) {
    if (range.count == 0) return;
    const uint64_t end = range.first + range.count;
    std::vector<SectorRange> kept;
    kept.reserve(ranges.size() + 1);
    for (const SectorRange& r : ranges) {
        const uint64_t rEnd = r.first + r.count;
        if (rEnd <= range.first || r.first >= end) {
            kept.push_back(r);
            continue;
        }
        if (r.first < range.first) kept.push_back({r.first, range.first - r.first});
        if (rEnd > end) kept.push_back({end, rEnd - end});
    }
    ranges = std::move(kept);
}

namespace {

// The last range starting at or before `sector` is the only one that can hold it; the unsigned
// difference from its start must be below its count. Example: {10,5} holds 14 (4 < 5) but not 15.
bool Contains(const std::vector<SectorRange>& ranges, uint64_t sector) {
    auto it = std::upper_bound(ranges.begin(), ranges.end(), sector,
                               [](uint64_t at, const SectorRange& r) { return at < r.first; });
    return it != ranges.begin() && sector - (it - 1)->first < (it - 1)->count;
}

// Appends a range that lies past the last one, merging when they touch.
void AppendAfter(std::vector<SectorRange>& ranges, SectorRange range) {
    if (!ranges.empty() && ranges.back().first + ranges.back().count == range.first)
        ranges.back().count += range.count;
    else
        ranges.push_back(range);
}

uint64_t Total(const std::vector<SectorRange>& ranges) {
    uint64_t n = 0;
    for (const SectorRange& r : ranges) n += r.count;
    return n;
}

}  // namespace

// An inverted block range becomes empty and a block size of 0 becomes 1, so block arithmetic never
// divides by zero.
ScanReadPlanner::ScanReadPlanner(uint64_t firstBlock, uint64_t endBlock, uint64_t blockSectors,
                                 uint64_t deviceSectors, BadAreaPolicy policy)
    : m_firstBlock(firstBlock),
      m_endBlock(std::max(firstBlock, endBlock)),
      m_blockSectors(std::max<uint64_t>(blockSectors, 1)),
      m_deviceSectors(deviceSectors),
      m_policy(std::move(policy)),
      m_next(firstBlock) {}

// Example with 8-sector blocks over 20 sectors: block 2 is {16,4}, cut at the device end, and
// block 3 is {24,0}, which RecoverBlock returns on at once.
SectorRange ScanReadPlanner::BlockRange(uint64_t block) const {
    const uint64_t first = block * m_blockSectors;
    if (first >= m_deviceSectors) return {first, 0};
    return {first, std::min(m_blockSectors, m_deviceSectors - first)};
}

// A `nowMs` set in the policy replaces the steady clock, so the time budget can be driven by the
// caller.
uint64_t ScanReadPlanner::Now() const {
    if (m_policy.nowMs) return m_policy.nowMs();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

bool ScanReadPlanner::NextBlock(uint64_t& block) const {
    if (m_next >= m_endBlock) return false;
    block = m_next;
    return true;
}

// A success resets the skip, so the next failure skips one block again. Failures in a row double
// the skip up to `maxSkipBlocks` (at least 1): a failure at block 10 skips 11 and goes on at 12, a
// failure there skips 13 and 14 and goes on at 15.
void ScanReadPlanner::BlockRead(uint64_t block, bool complete) {
    const SectorRange range = BlockRange(block);
    if (complete) {
        AddSectorRange(m_done, range);
        m_skip = 0;
        m_next = block + 1;
        return;
    }
    AddSectorRange(m_failed, range);
    // Errors come in areas: jump further while they continue, as rescue
    // tools do, and come back from the far side later.
    m_skip = m_skip == 0 ? 1 : std::min(m_skip * 2, std::max<uint64_t>(m_policy.maxSkipBlocks, 1));
    const uint64_t skipEnd = std::min(block + 1 + m_skip, m_endBlock);
    for (uint64_t b = block + 1; b < skipEnd; ++b) AddSectorRange(m_skipped, BlockRange(b));
    m_next = skipEnd;
}

// BlockRead and ResumeFrom store these ranges as whole blocks starting on block boundaries, so
// stepping by a block's sectors names each block once. The sort is needed because the two lists
// are concatenated.
std::vector<uint64_t> ScanReadPlanner::DeferredBlocks() const {
    std::vector<uint64_t> blocks;
    for (const auto* ranges : {&m_failed, &m_skipped})
        for (const SectorRange& r : *ranges)
            for (uint64_t s = r.first; s < r.first + r.count; s += m_blockSectors) blocks.push_back(s / m_blockSectors);
    std::sort(blocks.begin(), blocks.end());
    return blocks;
}

// False until RecoverBlock starts the clock; with a budget of 0 it is true as soon as the return
// pass begins.
bool ScanReadPlanner::OutOfTime() const {
    return m_returnStarted && Now() - m_returnStart >= m_policy.timeBudgetMs;
}

// Zeroing on failure makes a lost sector zeros whatever the device left in `into`.
bool ScanReadPlanner::TryRead(IStorageDev& device, uint64_t sector, uint8_t* into) {
    if (device.ReadSectors(into, sector, 1)) return true;
    std::memset(into, 0, kSectorSize);
    return false;
}

uint64_t ScanReadPlanner::RecoverBlock(IStorageDev& device, uint64_t block, uint8_t* buffer) {
    const SectorRange range = BlockRange(block);
    if (range.count == 0) return 0;
    // The clock starts at the first call and is never reset, so the budget covers the whole return
    // pass, not each block.
    if (!m_returnStarted) {
        m_returnStarted = true;
        m_returnStart = Now();
    }
    std::memset(buffer, 0, SectorBytes(range.count));
    // The lists are left untouched, so the block stays in DeferredBlocks, and its buffer is
    // already zeros.
    if (OutOfTime()) return 0;  // stays deferred: failed or untried
    // A skipped block is stored whole, so its first sector tells whether the block was skipped.
    const bool untried = Contains(m_skipped, range.first);
    std::vector<SectorRange> known;
    device.GetKnownUnreadable(range.first, range.count, known);
    // A skipped block was never tried: one whole read first.
    if (untried) {
        RemoveSectorRange(m_skipped, range);
        // A block with known-lost sectors skips the whole read; it would only fail.
        if (known.empty() && device.ReadSectors(buffer, range.first, range.count)) {
            AddSectorRange(m_done, range);
            return range.count;
        }
        // A failed read may have left part of the buffer written; without this, unread sectors
        // would not be zeros.
        std::memset(buffer, 0, SectorBytes(range.count));
    }
    // From here on each sector of the block ends in m_done or m_bad, whichever path led here.
    RemoveSectorRange(m_failed, range);

    enum : uint8_t { kUnknown, kGood, kLost };
    // Known-lost sectors are marked kLost so tryAt never asks for them and they end in m_bad.
    std::vector<uint8_t> state(range.count, kUnknown);
    for (const SectorRange& k : known)
        for (uint64_t s = k.first; s < k.first + k.count; ++s) state[s - range.first] = kLost;
    // Returns false for a sector already good or lost and once time is up, which also stops the
    // trimming loops.
    auto tryAt = [&](uint64_t i) {
        if (state[i] != kUnknown || OutOfTime()) return false;
        const bool ok = TryRead(device, range.first + i, buffer + i * kSectorSize);
        if (ok) state[i] = kGood;
        return ok;
    };
    // Around what the device knows lost (an image's rescue map), the rest
    // may read whole.
    if (!known.empty()) {
        uint64_t at = 0;
        // Example: an 8-sector block at 100 with {103,2} known lost reads 100–102, then 105–107,
        // each in one request; a gap that fails is zeroed and its sectors stay kUnknown for the
        // rounds.
        auto readGap = [&](uint64_t end) {
            if (end <= at || OutOfTime()) return;
            if (device.ReadSectors(buffer + at * kSectorSize, range.first + at, end - at))
                std::fill(state.begin() + static_cast<std::ptrdiff_t>(at), state.begin() + static_cast<std::ptrdiff_t>(end), kGood);
            else
                std::memset(buffer + at * kSectorSize, 0, SectorBytes(end - at));
        };
        for (const SectorRange& k : known) {
            readGap(k.first - range.first);
            at = k.first - range.first + k.count;
        }
        readGap(range.count);
    }
    // Each round tries every sector not yet read once. The first trims:
    // good sectors lie at the edges of a bad area, so it reads from both
    // ends inwards up to the first failure, and only then the middle.
    for (uint32_t round = 0; round < m_policy.maxRetries && !OutOfTime(); ++round) {
        if (round == 0) {
            // A sector already decided (good from a gap read, or lost) also stops the scan from
            // either end; the middle loop covers the rest.
            uint64_t lo = 0;
            while (lo < range.count && tryAt(lo)) ++lo;
            uint64_t hi = range.count;
            while (hi > lo + 1 && tryAt(hi - 1)) --hi;
            // Sectors lo and hi − 1 already failed this round, so they are left out. Example over
            // 8 sectors: 0–2 read, 3 fails (lo 3); 7 reads, 6 fails (hi 7); the middle tries 4 and
            // 5.
            for (uint64_t i = lo + 1; i + 1 < hi; ++i) (void)tryAt(i);
            continue;
        }
        // Later rounds retry each sector still unknown; tryAt passes over good and lost ones.
        for (uint64_t i = 0; i < range.count; ++i) (void)tryAt(i);
    }
    uint64_t read = 0;
    // Sectors never decided, because time ran out or none of their tries succeeded, count as bad.
    // Adding one sector at a time keeps both lists merged.
    for (uint64_t i = 0; i < range.count; ++i) {
        const SectorRange one{range.first + i, 1};
        if (state[i] == kGood) {
            ++read;
            AddSectorRange(m_done, one);
        } else {
            AddSectorRange(m_bad, one);
        }
    }
    return read;
}

std::vector<SectorRange> ScanReadPlanner::Untried() const { return m_skipped; }

// Sums the lost sectors and the sectors of blocks set aside and not yet returned to; skipped
// blocks are not in the sum.
uint64_t ScanReadPlanner::UnreadSectors() const { return Total(m_bad) + Total(m_failed); }

// The return pass's clock is not saved, so a restored planner's time budget starts at its next
// RecoverBlock.
ScanReadPlanner::State ScanReadPlanner::Save() const {
    return {m_next, m_skip, m_done, m_failed, m_skipped, m_bad};
}

// Only the next block is clamped into this planner's range; the lists are taken as given.
void ScanReadPlanner::Restore(const State& state) {
    m_next = std::clamp(state.nextBlock, m_firstBlock, m_endBlock);
    m_skip = state.skipBlocks;
    m_done = state.done;
    m_failed = state.failed;
    m_skipped = state.skipped;
    m_bad = state.bad;
}

// The bad sectors are merged back in, because ResumeFrom takes them out of m_done.
std::vector<SectorRange> ScanReadPlanner::Finished() const {
    std::vector<SectorRange> finished = m_done;
    for (const SectorRange& r : m_bad) AddSectorRange(finished, r);
    return finished;
}

// Everything is reset first, so a resume never mixes with an earlier state.
void ScanReadPlanner::ResumeFrom(const std::vector<SectorRange>& finished, const std::vector<SectorRange>& bad) {
    m_done.clear();
    m_failed.clear();
    m_skipped.clear();
    m_bad.clear();
    m_skip = 0;
    m_next = m_firstBlock;
    const uint64_t passFirst = m_firstBlock * m_blockSectors;
    for (const SectorRange& r : finished) {
        // Only what lies inside this pass's blocks counts.
        const uint64_t first = std::max(r.first, passFirst);
        // The end is capped by both the pass's last block and the device size.
        const uint64_t end = std::min(r.first + r.count, std::min(m_endBlock * m_blockSectors, m_deviceSectors));
        if (end > first) AddSectorRange(m_done, {first, end - first});
    }
    if (m_done.empty()) return;
    const uint64_t doneEnd = m_done.back().first + m_done.back().count;
    // Rounds up to the block after the one holding the last finished sector. Example with 8-sector
    // blocks: a finished end of 20 gives block 3, leaving block 2 (16–23) only partly finished,
    // which is handled below.
    m_next = std::min((doneEnd + m_blockSectors - 1) / m_blockSectors, m_endBlock);
    // A block is finished whole or not at all: a part of one is read again.
    // Every gap before the first pass's position widens to whole blocks.
    std::vector<SectorRange> gaps;
    // The gaps are gathered first because the loop below changes m_done.
    uint64_t at = passFirst;
    for (const SectorRange& r : m_done) {
        if (r.first > at) gaps.push_back({at, r.first - at});
        at = r.first + r.count;
    }
    for (const SectorRange& gap : gaps) {
        const uint64_t firstBlock = gap.first / m_blockSectors;
        // Example with 8-sector blocks: done {0,10},{20,12} leaves the gap {10,10}, which widens
        // to blocks 1 and 2 (sectors 8–23); done becomes {0,8},{24,8} and 8–23 turns skipped.
        const uint64_t endBlock = std::min((gap.first + gap.count + m_blockSectors - 1) / m_blockSectors, m_next);
        if (endBlock <= firstBlock) continue;
        const SectorRange first = BlockRange(firstBlock), last = BlockRange(endBlock - 1);
        const SectorRange blocks{first.first, last.first + last.count - first.first};
        RemoveSectorRange(m_done, blocks);
        AddSectorRange(m_skipped, blocks);
    }
    // The last finished block may be finished only in part, too.
    if (m_next > m_firstBlock) {
        const SectorRange lastBlock = BlockRange(m_next - 1);
        const bool whole = !m_done.empty() && m_done.back().first <= lastBlock.first &&
                           m_done.back().first + m_done.back().count >= lastBlock.first + lastBlock.count;
        if (!whole) {
            RemoveSectorRange(m_done, lastBlock);
            m_next -= 1;
        }
    }
    // What was lost in the finished blocks stays lost; a block read again
    // (above) tries its sectors anew. Both lists ascend: one walk each.
    for (size_t i = 0, j = 0; i < bad.size() && j < m_done.size();) {
        const uint64_t badEnd = bad[i].count > UINT64_MAX - bad[i].first ? UINT64_MAX : bad[i].first + bad[i].count;
        const uint64_t rangeEnd = m_done[j].first + m_done[j].count;
        const uint64_t from = std::max(bad[i].first, m_done[j].first), to = std::min(badEnd, rangeEnd);
        if (from < to) AppendAfter(m_bad, {from, to - from});
        if (badEnd < rangeEnd) ++i;
        else ++j;
    }
    // The index into m_bad is carried from one done range to the next because both lists ascend,
    // so the split is one walk.
    std::vector<SectorRange> done;  // m_done without m_bad, which lies inside it
    size_t k = 0;
    for (const SectorRange& d : m_done) {
        uint64_t from = d.first;
        const uint64_t end = d.first + d.count;
        for (; k < m_bad.size() && m_bad[k].first < end; ++k) {
            if (m_bad[k].first > from) AppendAfter(done, {from, m_bad[k].first - from});
            from = std::max(from, m_bad[k].first + m_bad[k].count);
        }
        if (from < end) AppendAfter(done, {from, end - from});
    }
    m_done = std::move(done);
}

}  // namespace korvix
