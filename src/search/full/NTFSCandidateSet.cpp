// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/full/NTFSCandidateSet.h"

namespace korvix {

CSearchedNTFSPartitionInfo* NTFSCandidateSet::Merge(std::unique_ptr<CSearchedNTFSPartitionInfo> candidate, bool folder) {
    if (!candidate) return nullptr;
    // All candidates with this key sit next to each other in the multimap, so equal_range spans
    // exactly them.
    auto [it, end] = m_map.equal_range(KeyOf(*candidate));
    if (it == end) {
        // A full set rejects only new keys; evidence still merges into keys already held.
        if (m_map.size() >= m_limit) return nullptr;
        const Key key = KeyOf(*candidate);
        return m_map.emplace(key, std::move(candidate))->second.get();
    }
    CSearchedNTFSPartitionInfo* first = it->second.get();
    // The newcomer's evidence is ORed into each candidate at the key, and the newcomer itself is
    // destroyed on return.
    for (; it != end; ++it) {
        it->second->evidence |= candidate->evidence;
        if (folder) ++it->second->FoldersMatch;
    }
    return first;
}

CSearchedNTFSPartitionInfo* NTFSCandidateSet::First(const Key& key) const {
    // lower_bound finds the first entry not below `key`, so a neighbouring key such as {100, 16}
    // when asked for {100, 8} yields null.
    const auto it = m_map.lower_bound(key);
    return it == m_map.end() || it->first != key ? nullptr : it->second.get();
}

void NTFSCandidateSet::AddEvidence(const Key& key, uint32_t flags) {
    ForEachAt(key, [flags](CSearchedNTFSPartitionInfo& c) { c.evidence |= flags; });
}

void NTFSCandidateSet::Withdraw(const Key& key, uint32_t flags) {
    auto [it, end] = m_map.equal_range(key);
    while (it != end) {
        it->second->evidence &= ~flags;
        // erase returns the next iterator, which keeps the walk valid after a candidate left with
        // no evidence is dropped.
        it = it->second->evidence == 0 ? m_map.erase(it) : std::next(it);
    }
}

void NTFSCandidateSet::SetMftRecordIfUnknown(const Key& key, int64_t sector) {
    ForEachAt(key, [sector](CSearchedNTFSPartitionInfo& c) {
        // A negative sector means unknown; the first sector set is kept, and later calls leave it
        // unchanged.
        if (c.mftRecordSector < 0) c.mftRecordSector = sector;
    });
}

}  // namespace korvix
