// SPDX-License-Identifier: GPL-3.0-or-later
// The NTFS scanner's volume candidates, kept by where the volume would start
// and its cluster size. Several candidates may share one key (a boot sector
// and a structure placed by another guess of the length); evidence is added
// to, or withdrawn from, all of them at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "search/full/SearchedNTFSPartitionInfo.h"

namespace korvix {

class NTFSCandidateSet {
public:
    using Key = std::pair<uint64_t, uint32_t>;  ///< working start, sectors per cluster
    using Map = std::multimap<Key, std::unique_ptr<CSearchedNTFSPartitionInfo>>;
    using iterator = Map::iterator;

    /// The set never grows past `limit` candidates.
    explicit NTFSCandidateSet(size_t limit) : m_limit(limit) {}

    [[nodiscard]] static Key KeyOf(const CSearchedNTFSPartitionInfo& c) { return {c.workingStart, c.sectorsPerCluster}; }

    /// Inserts `candidate` when none has its key, else ORs its evidence into
    /// those that do (and counts a folder for each when `folder`). The first
    /// candidate at the key, or null when `candidate` is null or the set is full.
    CSearchedNTFSPartitionInfo* Merge(std::unique_ptr<CSearchedNTFSPartitionInfo> candidate, bool folder);

    [[nodiscard]] bool Contains(const Key& key) const { return m_map.count(key) != 0; }
    /// Puts back a candidate a saved scan held, after those at its key;
    /// false when the set is full.
    bool Restore(std::unique_ptr<CSearchedNTFSPartitionInfo> candidate) {
        if (!candidate || m_map.size() >= m_limit) return false;
        const Key key = KeyOf(*candidate);
        m_map.emplace(key, std::move(candidate));
        return true;
    }
    /// The first candidate at `key`, or null.
    [[nodiscard]] CSearchedNTFSPartitionInfo* First(const Key& key) const;

    /// Calls `visit(candidate&)` for every candidate at `key`.
    template <typename Visit>
    void ForEachAt(const Key& key, Visit&& visit) {
        auto [it, end] = m_map.equal_range(key);
        for (; it != end; ++it) visit(*it->second);
    }
    /// Whether some candidate at `key` satisfies `test`.
    template <typename Test>
    [[nodiscard]] bool AnyAt(const Key& key, Test&& test) const {
        auto [it, end] = m_map.equal_range(key);
        for (; it != end; ++it)
            if (test(static_cast<const CSearchedNTFSPartitionInfo&>(*it->second))) return true;
        return false;
    }

    /// ORs `flags` into the evidence of every candidate at `key`.
    void AddEvidence(const Key& key, uint32_t flags);
    /// Clears `flags` from every candidate at `key`; one left with no
    /// evidence at all is dropped.
    void Withdraw(const Key& key, uint32_t flags);
    /// Sets the $MFT record sector of the candidates at `key` that have none.
    void SetMftRecordIfUnknown(const Key& key, int64_t sector);

    /// Drops every candidate for which `test` holds.
    template <typename Test>
    void EraseIf(Test&& test) {
        std::erase_if(m_map, [&](const auto& entry) { return test(static_cast<const CSearchedNTFSPartitionInfo&>(*entry.second)); });
    }
    iterator erase(iterator it) { return m_map.erase(it); }

    [[nodiscard]] size_t size() const { return m_map.size(); }
    [[nodiscard]] bool empty() const { return m_map.empty(); }
    void clear() { m_map.clear(); }
    iterator begin() { return m_map.begin(); }
    iterator end() { return m_map.end(); }
    [[nodiscard]] Map::const_iterator begin() const { return m_map.begin(); }
    [[nodiscard]] Map::const_iterator end() const { return m_map.end(); }

private:
    size_t m_limit;
    Map m_map;
};

}  // namespace korvix
