// SPDX-License-Identifier: GPL-3.0-or-later
// One file found by its content signature during the full scan, and the one
// ordered set that holds them all. The signature search fills the set; the
// FAT and NTFS scanners read it to confirm files and to add the files of
// their volumes' free clusters.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

namespace korvix {

class IRawFileAnalyser;  // the file-type analysers of the signature search

struct CRawFileInfo {
    static constexpr int kNoAnalyser = 0xFFFF;

    uint64_t startSector = 0;  ///< device sector of the signature; a file starts on a sector boundary
    uint64_t size = 0;         ///< bytes; 0 while unknown
    int fileType = 0;          ///< RAW type id, set by the recognising analyser (may differ from its own id)
    int analyserType = kNoAnalyser;  ///< the recognising analyser's own id
    IRawFileAnalyser* analyser = nullptr;  // non-owning: the analysers are shared
};

/// Orders RAW files by start sector; also finds a file by a bare start sector.
struct RawFileStartOrder {
    using is_transparent = void;
    static uint64_t Key(const std::unique_ptr<CRawFileInfo>& file) { return file->startSector; }
    static uint64_t Key(uint64_t sector) { return sector; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
        return Key(a) < Key(b);
    }
};

/// All RAW files of one scan, ordered by start sector, at most one per start
/// sector (a second file with the same start is not added). Owns its records;
/// lives until the results are left. `find(sector)` looks a start sector up.
using RawFileSet = std::set<std::unique_ptr<CRawFileInfo>, RawFileStartOrder>;

}  // namespace korvix
