// SPDX-License-Identifier: GPL-3.0-or-later
// The NTFS scanner's part of a scan state file: everything it gathered, in
// the order of its members.
#include <cstring>

#include "search/full/NTFSSearchController.h"

namespace korvix {
namespace {

// Writes everything the NTFS scanner has gathered into a scan state file, and reads it back, as a
// stream of variable-length integers, texts and raw bytes. LoadState must read the fields in
// exactly the order SaveState writes them, so any field change has to be made on both sides.
// Sector-keyed maps are stored as gaps between keys, which needs keys in ascending order. Loading
// bounds every count, checks cluster sizes and record sizes, and calls Fail on the reader on a bad
// value; LoadState returns whether the whole read stayed valid.
constexpr size_t kMaxRuns = 65536;  // far more than one file record can describe
constexpr size_t kMaxLabel = 256;
constexpr size_t kMaxRecordRuns = 1'000'000;  // the scanner's own bound on runs of record sectors

void SaveRuns(StateWriter& w, const std::vector<NTFSRun>& runs) {
    w.Var(runs.size());
    for (const NTFSRun& run : runs) {
        w.SVar(run.lcn);
        w.Var(run.vcn);
        w.Var(run.length);
    }
}

std::vector<NTFSRun> LoadRuns(StateReader& r) {
    // The stored count is bounded by kMaxRuns through Count before the vector is sized, so a
    // damaged file cannot demand a huge allocation.
    std::vector<NTFSRun> runs(r.Count(kMaxRuns, 3));
    for (NTFSRun& run : runs) {
        run.lcn = r.SVar();
        run.vcn = r.Var();
        run.length = r.Var();
    }
    return runs;
}

void SaveCandidate(StateWriter& w, const CSearchedNTFSPartitionInfo& c) {
    SavePartitionFields(w, c);
    w.Var(c.workingStart);
    w.Var(c.serialNumber);
    // Each flag is written as exactly 0 or 1, whatever nonzero value the member holds, so Flag on
    // load reads a plain boolean.
    w.Var(c.groupByMft != 0 ? 1 : 0);
    w.Var(c.mftOnly != 0 ? 1 : 0);
    w.Var(c.evidence);
    w.Var(c.clusterCount);
    w.SVar(c.mftRecordSector);
    w.Var(c.logFilePageMatches);
    w.Var(c.attrDefMatches);
    w.Var(c.upCaseMatches);
    w.SVar(c.logFileRecordSector);
    w.SVar(c.attrDefRecordSector);
    w.SVar(c.upCaseRecordSector);
    w.Text(c.label);
}

std::unique_ptr<CSearchedNTFSPartitionInfo> LoadCandidate(StateReader& r) {
    auto c = std::make_unique<CSearchedNTFSPartitionInfo>();
    LoadPartitionFields(r, *c);
    c->workingStart = r.Var();
    c->serialNumber = r.Var();
    c->groupByMft = r.Flag() ? 1 : 0;
    c->mftOnly = r.Flag() ? 1 : 0;
    c->evidence = r.Var32();
    c->clusterCount = r.Var();
    c->mftRecordSector = r.SVar();
    c->logFilePageMatches = r.Var();
    c->attrDefMatches = r.Var();
    c->upCaseMatches = r.Var();
    c->logFileRecordSector = r.SVar();
    c->attrDefRecordSector = r.SVar();
    c->upCaseRecordSector = r.SVar();
    c->label = r.Text(kMaxLabel);
    return c;
}

void SaveMft(StateWriter& w, const CNTFSSearchController::FoundMft& m) {
    w.Var(m.sector);
    SaveRuns(w, m.runs);
    w.Var(m.clusterSizeEstimate);
    w.Var(m.recordSectors);
    w.Var(m.initializedBytes);
    SaveRuns(w, m.mirrorRuns);
}

CNTFSSearchController::FoundMft LoadMft(StateReader& r) {
    CNTFSSearchController::FoundMft m;
    m.sector = r.Var();
    m.runs = LoadRuns(r);
    m.clusterSizeEstimate = r.Var32();
    m.recordSectors = r.Var32();
    // A zero estimate is allowed because OnMirrorRecord treats zero as unknown and tries every
    // cluster size. Record sizes other than 2, 4 or 8 sectors fail the load.
    if ((m.clusterSizeEstimate != 0 && !IsClusterSize(m.clusterSizeEstimate)) ||
        (m.recordSectors != 2 && m.recordSectors != 4 && m.recordSectors != 8))
        r.Fail();
    m.initializedBytes = r.Var();
    m.mirrorRuns = LoadRuns(r);
    return m;
}

template <typename Map>
void SaveSectorMap(StateWriter& w, const Map& map) {
    w.Var(map.size());
    // Each key is written as its gap from the previous key. For example, sectors 100, 130 and 200
    // are stored as 100, 30 and 70. The subtraction cannot wrap only because the map yields its
    // keys in ascending order.
    uint64_t last = 0;
    for (const auto& [sector, value] : map) {
        w.Var(sector - last);
        last = sector;
        w.Var(value);
    }
}

template <typename Map>
void LoadSectorMap(StateReader& r, Map& map, size_t limit, uint64_t maxValue) {
    map.clear();
    const size_t n = r.Count(limit, 2);
    uint64_t last = 0;
    for (size_t i = 0; i < n && r.Ok(); ++i) {
        const uint64_t d = r.Var(), value = r.Var();
        // A gap that would carry the running sector past UINT64_MAX fails the load, as does a
        // value above maxValue. In either case Ok turns false and the entry is not inserted.
        if (d > UINT64_MAX - last || value > maxValue) r.Fail();
        last += d;
        // Keys arrive ascending, so hinting at end() places each one without a search.
        if (r.Ok()) map.emplace_hint(map.end(), last, static_cast<typename Map::mapped_type>(value));
    }
}

void SaveMftList(StateWriter& w, const std::vector<CNTFSSearchController::FoundMft>& list) {
    w.Var(list.size());
    for (const auto& m : list) SaveMft(w, m);
}

void LoadMftList(StateReader& r, std::vector<CNTFSSearchController::FoundMft>& list, size_t limit) {
    list.clear();
    // A failed record stops the loop, so no further records are appended once the stream is
    // invalid.
    const size_t n = r.Count(limit, 5);
    for (size_t i = 0; i < n && r.Ok(); ++i) list.push_back(LoadMft(r));
}

}  // namespace

void CNTFSSearchController::SaveState(StateWriter& w) const {
    w.Var(m_carrySectors);
    w.Var(m_carryFirst);
    // Only the carried-over sectors are saved, clipped to the buffer's size. The rest of the
    // buffer is refilled by the next read.
    w.Bytes(ByteSpan(m_buffer.data(), std::min(m_buffer.size(), SectorBytes(m_carrySectors))));
    w.Var(m_candidates.size());
    for (const auto& [key, c] : m_candidates) SaveCandidate(w, *c);
    w.Var(m_directories.size());
    for (const auto& [number, d] : m_directories) {
        w.SVar(number);
        SaveRuns(w, d.runs);
        w.Var(d.clusterSizeEstimate);
    }
    w.Var(m_indexBlocks.size());
    for (const auto& [owner, block] : m_indexBlocks) {
        w.SVar(owner);
        w.Var(block.sector);
        w.Var(block.vcn);
    }
    SaveMftList(w, m_mftRecords);
    SaveSectorMap(w, m_bitmapClusters);
    w.Var(m_restartPages.size());
    for (uint64_t s : m_restartPages) w.Var(s);
    w.Var(m_logFiles.size());
    for (const LogFileRecord& f : m_logFiles) {
        w.Var(f.sector);
        w.Var(f.lcn);
        w.Var(f.estimate);
    }
    // The three metadata maps always go out in this fixed order, each one delta-encoded like
    // SaveSectorMap. The load loop walks the same three members in the same order.
    for (const MetadataFiles* files : {&m_logFileRecords, &m_attrDefRecords, &m_upCaseRecords}) {
        w.Var(files->size());
        uint64_t last = 0;
        for (const auto& [sector, file] : *files) {
            w.Var(sector - last);
            last = sector;
            SaveRuns(w, file.runs);
            w.Var(file.dataSectors);
        }
    }
    m_attrDefRuns.Save(w);
    m_upCaseRuns.Save(w);
    m_logPageRuns.Save(w);
    // The index is shifted by one so that SIZE_MAX, meaning no last table, is stored as 0. Index 4
    // is written as 5.
    w.Var(m_lastMft == SIZE_MAX ? 0 : m_lastMft + 1);
    w.Var(m_pendingMirrors.size());
    for (const auto& [sector, c] : m_pendingMirrors) {
        w.Var(sector);
        SaveCandidate(w, *c);
    }
    SaveSectorMap(w, m_largeRecordTables);
    SaveSectorMap(w, m_recordRuns);
    w.Var(m_typedFiles.size());
    for (const TypedFile& f : m_typedFiles) {
        w.SVar(f.type);
        w.Var(f.recordSector);
        w.Var(f.firstLcn);
    }
    m_fileRecords.Save(w);
    SaveMftList(w, m_keptMftRecords);
    SaveSectorMap(w, m_keptRecordRuns);
    SaveSectorMap(w, m_keptLargeRecordTables);
    w.Var(m_keptTableVolumes.size());
    for (const TableVolume& v : m_keptTableVolumes) {
        w.Var(v.start);
        w.Var(v.sectorsPerCluster);
        w.Var(v.clusters);
    }
}

bool CNTFSSearchController::LoadState(StateReader& r) {
    constexpr size_t kCarryLimit = 15;  // one 16-sector window less its first sector
    m_carrySectors = r.Var();
    m_carryFirst = r.Var();
    // At most 15 sectors may be carried, and they must fit the buffer; otherwise the copy below
    // could write past it.
    if (m_carrySectors > kCarryLimit || SectorBytes(m_carrySectors) > m_buffer.size()) r.Fail();
    const ByteSpan carried = r.Bytes(static_cast<size_t>(SectorBytes(m_carrySectors)));
    // The copy happens only while the reader is valid and something was carried, so an empty carry
    // or a failed read leaves the buffer untouched.
    if (r.Ok() && !carried.empty()) std::memcpy(m_buffer.data(), carried.data(), carried.size());
    const size_t candidates = r.Count(kMaxCollected, 20);
    for (size_t i = 0; i < candidates && r.Ok(); ++i)
        if (!m_candidates.Restore(LoadCandidate(r))) r.Fail();
    const size_t directories = r.Count(kMaxCollected, 3);
    for (size_t i = 0; i < directories && r.Ok(); ++i) {
        const int64_t number = r.SVar();
        FoundDirectory d;
        d.runs = LoadRuns(r);
        d.clusterSizeEstimate = r.Var32();
        // Every directory must carry a real cluster size. A zero estimate is not allowed here,
        // unlike for a found $MFT.
        if (!IsClusterSize(d.clusterSizeEstimate)) r.Fail();
        m_directories.emplace_hint(m_directories.end(), number, std::move(d));
    }
    const size_t blocks = r.Count(kMaxCollected, 3);
    for (size_t i = 0; i < blocks && r.Ok(); ++i) {
        const int64_t owner = r.SVar();
        FoundIndexBlock block;
        block.sector = r.Var();
        block.vcn = r.Var();
        m_indexBlocks.emplace_hint(m_indexBlocks.end(), owner, block);
    }
    LoadMftList(r, m_mftRecords, kMaxCollected);
    LoadSectorMap(r, m_bitmapClusters, kMaxCollected, UINT64_MAX);
    m_restartPages.resize(r.Count(kMaxCollected));
    for (uint64_t& s : m_restartPages) s = r.Var();
    m_logFiles.resize(r.Count(kMaxCollected, 3));
    for (LogFileRecord& f : m_logFiles) {
        f.sector = r.Var();
        f.lcn = r.Var();
        f.estimate = r.Var32();
        if (!IsClusterSize(f.estimate)) r.Fail();
    }
    // These maps are read back in the same order they were written: $LogFile, $AttrDef, then
    // $UpCase records.
    for (MetadataFiles* files : {&m_logFileRecords, &m_attrDefRecords, &m_upCaseRecords}) {
        const size_t n = r.Count(kMaxCollected, 3);
        uint64_t last = 0;
        for (size_t i = 0; i < n && r.Ok(); ++i) {
            const uint64_t d = r.Var();
            // This is the same overflow guard on the running sector that LoadSectorMap uses.
            if (d > UINT64_MAX - last) r.Fail();
            last += d;
            FoundMetadataFile file;
            file.runs = LoadRuns(r);
            file.dataSectors = r.Var();
            if (r.Ok()) files->emplace_hint(files->end(), last, std::move(file));
        }
    }
    m_attrDefRuns.Load(r);
    m_upCaseRuns.Load(r);
    m_logPageRuns.Load(r);
    const uint64_t lastMft = r.Var();
    // Checked where it is used; after the pass it outlives the list it indexed.
    if (lastMft > kMaxCollected) r.Fail();
    // This undoes the shift made when saving: 0 becomes SIZE_MAX, and 5 becomes index 4.
    m_lastMft = lastMft == 0 ? SIZE_MAX : static_cast<size_t>(lastMft - 1);
    const size_t pending = r.Count(kMaxCollected, 21);
    for (size_t i = 0; i < pending && r.Ok(); ++i) {
        const uint64_t sector = r.Var();
        // The paired sector is the table sector that SettleMirrors later compares with the
        // candidates' record sectors.
        m_pendingMirrors.emplace_back(sector, LoadCandidate(r));
    }
    // Values are capped at 8 while reading. The loop below then admits only 4 or 8 sectors per
    // record.
    LoadSectorMap(r, m_largeRecordTables, kMaxCollected, 8);
    for (const auto& [sector, sectors] : m_largeRecordTables)
        if (sectors != 4 && sectors != 8) r.Fail();
    LoadSectorMap(r, m_recordRuns, kMaxRecordRuns, UINT64_MAX);
    m_typedFiles.resize(r.Count(kMaxCollected, 3));
    for (TypedFile& f : m_typedFiles) {
        const int64_t type = r.SVar();
        // The type was saved as a signed 64-bit value from an int, so anything outside the int
        // range is rejected before it is narrowed.
        if (type < INT32_MIN || type > INT32_MAX) r.Fail();
        f.type = static_cast<int>(type);
        f.recordSector = r.Var();
        f.firstLcn = r.Var();
    }
    m_fileRecords.Load(r, kMaxCollected);
    LoadMftList(r, m_keptMftRecords, kMaxCollected);
    LoadSectorMap(r, m_keptRecordRuns, kMaxRecordRuns, UINT64_MAX);
    // The kept copies of the maps and list go through the same bounds and record-size checks as
    // the live ones above.
    LoadSectorMap(r, m_keptLargeRecordTables, kMaxCollected, 8);
    for (const auto& [sector, sectors] : m_keptLargeRecordTables)
        if (sectors != 4 && sectors != 8) r.Fail();
    m_keptTableVolumes.resize(r.Count(kMaxCollected, 3));
    for (TableVolume& v : m_keptTableVolumes) {
        v.start = r.Var();
        v.sectorsPerCluster = r.Var32();
        // A stored volume with no valid cluster size fails the load. ForeignAreas and
        // MarkFilesOverwrittenByNewerVolumes divide and multiply by this value.
        if (!IsClusterSize(v.sectorsPerCluster)) r.Fail();
        v.clusters = r.Var();
    }
    return r.Ok();
}

}  // namespace korvix
