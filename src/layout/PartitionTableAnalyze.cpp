// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/PartitionTableAnalyze.h"

#include <set>

#include "layout/FileSystemProbe.h"
#include "platform/ByteReader.h"

namespace korvix {
namespace {

constexpr size_t kEntryOffsets[4] = {446, 462, 478, 494};
constexpr uint8_t kTypeDynamic = 0x42;
constexpr uint8_t kTypeGptProtective = 0xEE;
constexpr uint64_t kGptArrayStart = 2;
constexpr uint64_t kGptArraySectors = 32;
constexpr size_t kGptEntrySize = 128;
constexpr size_t kGptEntries = 128;
// A chain longer than this is damaged beyond use; the visited set already
// stops loops, this bounds a chain that never repeats on a huge disk.
constexpr size_t kMaxEbrs = 4096;

struct TableEntry {
    uint8_t bootIndicator;
    uint8_t type;
    uint32_t start;
    uint32_t count;
    bool empty;
};

TableEntry EntryAt(ByteSpan sector, int index) {
    const size_t off = kEntryOffsets[index];
    TableEntry e{sector[off], sector[off + 4], LoadU32LE(sector, off + 8), LoadU32LE(sector, off + 12), true};
    for (size_t i = 0; i < 16; ++i) e.empty = e.empty && sector[off + i] == 0;
    return e;
}

bool IsExtended(uint8_t type) { return type == 0x05 || type == 0x0F; }

// A table sector: the 0x55 0xAA signature and boot indicators of 0x00 or 0x80.
bool IsTableSector(ByteSpan sector) {
    if (sector[510] != 0x55 || sector[511] != 0xAA) return false;
    for (int i = 0; i < 4; ++i) {
        const uint8_t boot = sector[kEntryOffsets[i]];
        if (boot != 0x00 && boot != 0x80) return false;
    }
    return true;
}

class Analysis {
public:
    Analysis(IStorageDev& device, std::vector<PartitionRecord>& out)
        : m_device(device), m_out(out), m_deviceSectors(device.GetSectorCount()) {}

    // A record for a table entry at absolute start `s` of `n` sectors.
    void MakeRecord(uint64_t s, uint64_t n) {
        const uint64_t d = m_deviceSectors;
        if (s > d || n > d - s || static_cast<int64_t>(n) <= 0) n = d - std::min(s, d);
        VolumeProbeResult probe;
        const bool recognised = ProbeFileSystem(m_device, s, probe);
        if (recognised && probe.sectorCount > 0 && s < d && probe.sectorCount < d - s) n = probe.sectorCount;
        Append(s, n, recognised ? probe : VolumeProbeResult{});
    }

    void WholeDiskCheck() {
        VolumeProbeResult probe;
        if (!ProbeFileSystem(m_device, 0, probe)) return;
        uint64_t n = probe.sectorCount;
        if (n > m_deviceSectors || n == 0) n = m_deviceSectors;
        Append(0, n, probe);
    }

    void GptWalk() {
        std::vector<uint8_t> array(kGptArraySectors * kSectorSize);
        if (!m_device.ReadSectors(array.data(), kGptArrayStart, kGptArraySectors)) return;
        // Every entry counts: the first one is usually the disk's first partition.
        for (size_t i = 0; i < kGptEntries; ++i) {
            const ByteSpan entry = ByteSpan(array).subspan(i * kGptEntrySize, kGptEntrySize);
            if (!IsKnownGptType(GuidText(entry.data()))) continue;
            const uint64_t first = LoadU64LE(entry, 32);
            const uint64_t last = LoadU64LE(entry, 40);
            MakeRecord(first, last - first + 1);
        }
    }

    void MbrWalk(ByteSpan sector0) {
        if (!IsTableSector(sector0)) return;
        for (int i = 0; i < 4; ++i) {
            const TableEntry e = EntryAt(sector0, i);
            if (e.empty || e.type == kTypeDynamic) continue;
            if (IsExtended(e.type))
                EbrWalk(e.start, e.start);
            else
                MakeRecord(e.start, e.count);
        }
    }

private:
    void Append(uint64_t s, uint64_t n, const VolumeProbeResult& probe) {
        if (static_cast<int64_t>(n) <= 0) return;
        PartitionRecord record;
        record.startSector = s;
        record.sectorCount = n;
        record.fileSystem = probe.fileSystem;
        record.label = probe.label.substr(0, PartitionRecord::kMaxLabelLength);
        record.device = std::make_unique<CPartitionDevice>(&m_device, s, n);
        m_out.push_back(std::move(record));
    }

    bool Listed(uint64_t start) const {
        for (const PartitionRecord& r : m_out) {
            if (r.startSector == start) return true;
        }
        return false;
    }

    // Logical partitions are relative to their own EBR, links to the
    // extended base. An explicit stack keeps the walk depth first without
    // recursion, and the visited set ends chains that loop.
    void EbrWalk(uint64_t firstEbr, uint64_t base) {
        struct Pending {
            uint64_t ebr;
            int nextEntry;
            std::vector<uint8_t> sector;
        };
        std::vector<Pending> stack;
        auto open = [&](uint64_t ebr) {
            if (m_visitedEbrs.size() >= kMaxEbrs || !m_visitedEbrs.insert(ebr).second) return;
            std::vector<uint8_t> sector(kSectorSize);
            if (!m_device.ReadSectors(sector.data(), ebr, 1) || !IsTableSector(sector)) return;
            stack.push_back({ebr, 0, std::move(sector)});
        };
        open(firstEbr);
        while (!stack.empty()) {
            Pending& top = stack.back();
            if (top.nextEntry >= 4) {
                stack.pop_back();
                continue;
            }
            const TableEntry e = EntryAt(top.sector, top.nextEntry++);
            if (e.empty) continue;
            const uint64_t ebr = top.ebr;
            if (Listed(ebr + e.start)) {  // the chain came back: ignore the rest of this EBR
                top.nextEntry = 4;
                continue;
            }
            if (e.type == kTypeDynamic) continue;
            if (IsExtended(e.type))
                open(base + e.start);  // may invalidate `top`
            else
                MakeRecord(ebr + e.start, e.count);
        }
    }

    IStorageDev& m_device;
    std::vector<PartitionRecord>& m_out;
    uint64_t m_deviceSectors;
    std::set<uint64_t> m_visitedEbrs;
};

}  // namespace

int CPartitionTableAnalyze::Analyze(IStorageDev& device, std::vector<PartitionRecord>& out) {
    std::vector<uint8_t> sector0(kSectorSize);
    const bool readable = device.ReadSectors(sector0.data(), 0, 1);
    if (readable) {
        for (int i = 0; i < 4; ++i) {
            if (sector0[kEntryOffsets[i] + 4] == kTypeDynamic) return 0;
        }
    }
    Analysis analysis(device, out);
    if (readable && sector0[510] == 0x55 && sector0[511] == 0xAA && sector0[kEntryOffsets[0] + 4] == kTypeGptProtective) {
        analysis.GptWalk();
    } else {
        analysis.WholeDiskCheck();
        if (readable) analysis.MbrWalk(sector0);
    }
    return static_cast<int>(out.size());
}

}  // namespace korvix
