// SPDX-License-Identifier: GPL-3.0-or-later
// One file found by its content signature, and the ordered set of all such
// files of one scan.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

namespace korvix {

class IRawFileAnalyser;

/// A file found by signature. It always begins at the start of a sector.
struct CRawFileInfo {
    static constexpr int kNoAnalyser = 0xFFFF;

    uint64_t startSector = 0;  ///< device sector holding the signature
    uint64_t size = 0;         ///< bytes; 0 while unknown
    int fileType = 0;          ///< RAW type id set by the analyser (may differ from its own id)
    int analyserType = kNoAnalyser;        ///< the recognising analyser's own id
    IRawFileAnalyser* analyser = nullptr;  // non-owning: the analysers are shared
};

/// Every file of one scan, ordered by start sector, at most one per sector.
/// Owns its records; they live until the results are left.
class CRawFileSet {
public:
    using Map = std::map<uint64_t, std::unique_ptr<CRawFileInfo>>;

    /// Takes `file` when no file starts at its sector yet and answers the
    /// stored record; null (and `file` freed) otherwise.
    CRawFileInfo* Insert(std::unique_ptr<CRawFileInfo> file) {
        auto [it, added] = m_files.try_emplace(file->startSector, nullptr);
        if (!added) return nullptr;
        it->second = std::move(file);
        return it->second.get();
    }
    [[nodiscard]] size_t Size() const { return m_files.size(); }
    [[nodiscard]] bool Empty() const { return m_files.empty(); }
    void Clear() { m_files.clear(); }
    /// In order of start sector.
    [[nodiscard]] Map::const_iterator begin() const { return m_files.begin(); }
    [[nodiscard]] Map::const_iterator end() const { return m_files.end(); }
    [[nodiscard]] const CRawFileInfo* Find(uint64_t startSector) const {
        auto it = m_files.find(startSector);
        return it == m_files.end() ? nullptr : it->second.get();
    }

private:
    Map m_files;
};

}  // namespace korvix
