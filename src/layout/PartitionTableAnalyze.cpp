// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/PartitionTableAnalyze.h"

#include <algorithm>
#include <set>

#include "layout/FileSystemProbe.h"
#include "layout/GptHeader.h"
#include "platform/ByteReader.h"

namespace korvix {
namespace {

constexpr size_t kEntryOffsets[4] = {446, 462, 478, 494};
constexpr uint8_t kTypeDynamic = 0x42;
constexpr uint8_t kTypeGptProtective = 0xEE;
// Without a valid header the array is looked for where every tool puts it:
// 128 entries of 128 bytes from LBA 2.
constexpr uint64_t kGptArrayStart = 2;
constexpr size_t kGptEntrySize = 128;
constexpr size_t kGptEntries = 128;
// A header may ask for more; the array read is bounded by this.
constexpr uint64_t kMaxGptArrayBytes = 1u << 20;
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

// The backup GPT header in the last LBA of `lbaSize` bytes, which names
// that LBA as its own.
bool BackupGptHeader(IStorageDev& device, uint32_t lbaSize, GptHeader& out) {
    const uint64_t scale = lbaSize / kSectorSize;
    const uint64_t lbas = device.GetSectorCount() / scale;
    if (lbas < 3) return false;
    std::vector<uint8_t> bytes(kSectorSize);
    return device.ReadSectors(bytes.data(), (lbas - 1) * scale, 1) && ParseGptHeader(bytes, out) && out.myLba == lbas - 1;
}

class Analysis {
public:
    Analysis(IStorageDev& device, std::vector<PartitionRecord>& out, uint32_t sectorSize)
        : m_device(device), m_out(out), m_deviceSectors(device.GetSectorCount()), m_scale(sectorSize / kSectorSize) {}

    // The one place where the tables' LBAs become 512-byte device sectors;
    // a value too large for that saturates and ends up past the device.
    uint64_t ToDeviceSectors(uint64_t lba) const { return lba > UINT64_MAX / m_scale ? UINT64_MAX : lba * m_scale; }

    // A record for a table entry at absolute LBA `startLba` of `lbaCount` LBAs.
    void MakeRecord(uint64_t startLba, uint64_t lbaCount, uint8_t mbrType, std::string gptType = {}) {
        const uint64_t s = ToDeviceSectors(startLba);
        uint64_t n = ToDeviceSectors(lbaCount);
        const uint64_t d = m_deviceSectors;
        if (s > d || n > d - s || static_cast<int64_t>(n) <= 0) n = d - std::min(s, d);
        VolumeProbeResult probe;
        const bool recognised = ProbeFileSystem(m_device, s, probe);
        if (recognised && probe.sectorCount > 0 && s < d && probe.sectorCount < d - s) n = probe.sectorCount;
        if (!Append(s, n, recognised ? probe : VolumeProbeResult{})) return;
        m_out.back().mbrType = mbrType;
        m_out.back().gptType = std::move(gptType);
    }

    void WholeDiskCheck() {
        VolumeProbeResult probe;
        if (!ProbeFileSystem(m_device, 0, probe)) return;
        uint64_t n = probe.sectorCount;
        if (n > m_deviceSectors || n == 0) n = m_deviceSectors;
        (void)Append(0, n, probe);
    }

    void GptWalk() {
        GptHeader header{kGptArrayStart, kGptEntries, kGptEntrySize};
        std::vector<uint8_t> lba1(kSectorSize);
        // A damaged primary header leaves its backup, which points at the
        // backup array before it.
        if ((m_device.ReadSectors(lba1.data(), ToDeviceSectors(1), 1) && ParseGptHeader(lba1, header)) ||
            BackupGptHeader(m_device, static_cast<uint32_t>(m_scale * kSectorSize), header)) {
            header.entryCount = static_cast<uint32_t>(std::min<uint64_t>(header.entryCount, kMaxGptArrayBytes / header.entrySize));
        } else {
            header = {kGptArrayStart, kGptEntries, kGptEntrySize};
        }
        const uint64_t bytes = uint64_t{header.entryCount} * header.entrySize;
        const uint64_t sectors = (bytes + kSectorSize - 1) / kSectorSize;
        std::vector<uint8_t> array(sectors * kSectorSize);
        if (sectors == 0 || !m_device.ReadSectors(array.data(), ToDeviceSectors(header.entriesLba), sectors)) return;
        // Every entry counts: the first one is usually the disk's first partition.
        for (size_t i = 0; i < header.entryCount; ++i) {
            const ByteSpan entry = ByteSpan(array).subspan(i * header.entrySize, kGptEntrySize);
            std::string type = GuidText(entry.data());
            if (!IsKnownGptType(type)) continue;
            const uint64_t first = LoadU64LE(entry, 32);
            const uint64_t last = LoadU64LE(entry, 40);
            if (last < first) continue;
            MakeRecord(first, last - first + 1, 0, std::move(type));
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
                MakeRecord(e.start, e.count, e.type);
        }
    }

private:
    bool Append(uint64_t s, uint64_t n, const VolumeProbeResult& probe) {
        if (static_cast<int64_t>(n) <= 0) return false;
        PartitionRecord record;
        record.startSector = s;
        record.sectorCount = n;
        record.fileSystem = probe.fileSystem;
        record.label = probe.label.substr(0, PartitionRecord::kMaxLabelLength);
        record.device = std::make_unique<CPartitionDevice>(&m_device, s, n);
        m_out.push_back(std::move(record));
        return true;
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
            if (!m_device.ReadSectors(sector.data(), ToDeviceSectors(ebr), 1) || !IsTableSector(sector)) return;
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
            if (Listed(ToDeviceSectors(ebr + e.start))) {  // the chain came back: ignore the rest of this EBR
                top.nextEntry = 4;
                continue;
            }
            if (e.type == kTypeDynamic) continue;
            if (IsExtended(e.type))
                open(base + e.start);  // may invalidate `top`
            else
                MakeRecord(ebr + e.start, e.count, e.type);
        }
    }

    IStorageDev& m_device;
    std::vector<PartitionRecord>& m_out;
    uint64_t m_deviceSectors;
    std::set<uint64_t> m_visitedEbrs;  // in the tables' LBAs
    uint64_t m_scale;                   // device sectors per LBA: 1, 2, 4 or 8
};

bool GptHeaderAt(IStorageDev& device, uint64_t sector) {
    std::vector<uint8_t> bytes(kSectorSize);
    GptHeader header;
    return device.ReadSectors(bytes.data(), sector, 1) && ParseGptHeader(bytes, header);
}

}  // namespace

PartitionTableLayout DetectTableSectorSize(IStorageDev& device) {
    std::vector<uint8_t> sector0(kSectorSize);
    if (!device.ReadSectors(sector0.data(), 0, 1) || sector0[510] != 0x55 || sector0[511] != 0xAA) return {};
    bool protective = false;
    for (int i = 0; i < 4; ++i) protective = protective || sector0[kEntryOffsets[i] + 4] == kTypeGptProtective;
    // The larger sizes in the order they are met: 4K-native disks, then
    // optical media and the USB bridges that report 2048 or 1024.
    struct Size {
        uint32_t bytes;
        const char* header;
        const char* backup;
        const char* mbr;
    };
    static constexpr Size kLarger[] = {
        {4096, "GPT header at byte 4096", "backup GPT header in the last 4096 bytes",
         "MBR entries hold file systems only in 4096-byte LBAs"},
        {2048, "GPT header at byte 2048", "backup GPT header in the last 2048 bytes",
         "MBR entries hold file systems only in 2048-byte LBAs"},
        {1024, "GPT header at byte 1024", "backup GPT header in the last 1024 bytes",
         "MBR entries hold file systems only in 1024-byte LBAs"},
    };
    if (protective) {
        if (GptHeaderAt(device, 1)) return {512, "GPT header at byte 512"};
        for (const Size& s : kLarger)
            if (GptHeaderAt(device, s.bytes / kSectorSize)) return {s.bytes, s.header};
        GptHeader backup;
        if (BackupGptHeader(device, 512, backup)) return {512, "backup GPT header in the last 512 bytes"};
        for (const Size& s : kLarger)
            if (BackupGptHeader(device, s.bytes, backup)) return {s.bytes, s.backup};
        return {};
    }
    // An MBR: its primary entries are probed at every size. Only when no
    // file system lies where 512-byte LBAs put them, but one does at a
    // larger size, was the table written in those LBAs.
    if (!IsTableSector(sector0)) return {};
    const uint64_t deviceSectors = device.GetSectorCount();
    auto foundAt = [&](uint32_t bytes) {
        for (int i = 0; i < 4; ++i) {
            const TableEntry e = EntryAt(sector0, i);
            if (e.empty || e.type == kTypeDynamic || IsExtended(e.type) || e.start == 0) continue;
            VolumeProbeResult probe;
            const uint64_t scaled = uint64_t{e.start} * (bytes / kSectorSize);
            if (scaled < deviceSectors && ProbeFileSystem(device, scaled, probe)) return true;
        }
        return false;
    };
    if (foundAt(512)) return {};
    for (const Size& s : kLarger)
        if (foundAt(s.bytes)) return {s.bytes, s.mbr};
    return {};
}

int CPartitionTableAnalyze::Analyze(IStorageDev& device, std::vector<PartitionRecord>& out) {
    return Analyze(device, out, 0, nullptr);
}

int CPartitionTableAnalyze::Analyze(IStorageDev& device, std::vector<PartitionRecord>& out, uint32_t sectorSize,
                                    PartitionTableLayout* used) {
    PartitionTableLayout layout;
    if (IsTableSectorSize(sectorSize))
        layout = {sectorSize, "given"};
    else
        layout = DetectTableSectorSize(device);
    if (used) *used = layout;
    std::vector<uint8_t> sector0(kSectorSize);
    const bool readable = device.ReadSectors(sector0.data(), 0, 1);
    if (readable) {
        for (int i = 0; i < 4; ++i) {
            if (sector0[kEntryOffsets[i] + 4] == kTypeDynamic) return 0;
        }
    }
    Analysis analysis(device, out, layout.sectorSize);
    if (readable && sector0[510] == 0x55 && sector0[511] == 0xAA && sector0[kEntryOffsets[0] + 4] == kTypeGptProtective) {
        analysis.GptWalk();
    } else {
        analysis.WholeDiskCheck();
        if (readable) analysis.MbrWalk(sector0);
    }
    return static_cast<int>(out.size());
}

}  // namespace korvix
