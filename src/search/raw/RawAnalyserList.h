// SPDX-License-Identifier: GPL-3.0-or-later
// The ordered list of analysers that one RAW scan offers every sector to.
// The list order is the match order: the first analyser that accepts a
// sector claims it.
#pragma once

#include <array>
#include <vector>

#include "search/raw/Analysers.h"

namespace korvix {

class RawAnalyserList {
public:
    RawAnalyserList() = default;
    RawAnalyserList(RawAnalyserList&&) = default;
    RawAnalyserList& operator=(RawAnalyserList&&) = default;

    void Add(AnalyserPtr analyser);
    [[nodiscard]] size_t Size() const { return m_analysers.size(); }
    [[nodiscard]] bool Empty() const { return m_analysers.empty(); }
    [[nodiscard]] IRawFileAnalyser& At(size_t index) const { return *m_analysers[index]; }
    /// Whether an analyser of the list finds files of type `id`.
    [[nodiscard]] bool Covers(int id) const;

    /// The first analyser, in list order, whose Match accepts `sector`, or
    /// null. Only the analysers that accept the sector's first byte are asked,
    /// which gives the same answer as asking all. An analyser that throws
    /// counts as not matching.
    [[nodiscard]] IRawFileAnalyser* MatchFirst(ByteSpan sector, CRawFileInfo& file) const;
    /// The same answer by asking every analyser in list order.
    [[nodiscard]] IRawFileAnalyser* MatchFirstAskingAll(ByteSpan sector, CRawFileInfo& file) const;

private:
    std::vector<AnalyserPtr> m_analysers;
    std::array<std::vector<IRawFileAnalyser*>, 256> m_byFirstByte;
};

/// The analysers for the selected type ids, in the settings' order: for each
/// id an analyser (or two) is added unless one in the list already covers it.
[[nodiscard]] RawAnalyserList BuildAnalyserList(const std::vector<int>& selectedTypes, uint64_t maxFileSize);
/// One of each of the 36 analysers.
[[nodiscard]] RawAnalyserList AllAnalysers(uint64_t maxFileSize);

}  // namespace korvix
