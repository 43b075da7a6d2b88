// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the FAT tests: loading fixture images, walking built trees and
// reading a file's bytes through its extents.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "fs/tree/FileNode.h"
#include "fs/tree/TreeOps.h"
#include "fs/tree/TreePtr.h"
#include "platform/Utf.h"
#include "storage/DiskDev.h"
#include "support/Fixtures.h"
#include "support/TreePaths.h"
#include "support/MemoryStorageDev.h"

namespace korvix::test {

inline std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

/// A fixture image as an in-memory device (so that tests can damage it).
inline MemoryStorageDev LoadImage(const std::string& name) { return MemoryStorageDev(ReadWholeFile(Fixture(name))); }

/// A fixture image read from its file (the large sparse ones stay on disk).
inline std::unique_ptr<CDiskDev> OpenImage(const std::string& name) {
    auto device = std::make_unique<CDiskDev>(Fixture(name).string());
    EXPECT_TRUE(device->IsOpen()) << name;
    return device;
}

/// Answers zeros for chosen sectors of the device below it, as a disk whose
/// sectors were wiped would, without copying the image into memory.
class WipedSectorsDev : public IStorageDev {
public:
    WipedSectorsDev(IStorageDev& below, uint64_t first, uint64_t count) : m_below(below), m_first(first), m_count(count) {}
    bool ReadSectors(void* buffer, uint64_t firstSector, uint64_t sectorCount) override {
        const bool ok = m_below.ReadSectors(buffer, firstSector, sectorCount);
        for (uint64_t i = 0; i < sectorCount; ++i) {
            if (firstSector + i - m_first < m_count) std::memset(static_cast<uint8_t*>(buffer) + i * kSectorSize, 0, kSectorSize);
        }
        return ok;
    }
    uint64_t GetSectorCount() override { return m_below.GetSectorCount(); }
    int GetDeviceType() const override { return m_below.GetDeviceType(); }

private:
    IStorageDev& m_below;
    uint64_t m_first;
    uint64_t m_count;
};

inline std::string NodeName(const CFileNode* node) {
    return node && node->GetProperties() ? Utf16ToUtf8(node->GetProperties()->GetName()) : std::string();
}

/// Every node below `top` by its path from `top` ("a/b/c"): `byPath` keeps,
/// of nodes that share a path, the later in pre-order; `all` holds every
/// node in pre-order.
struct TreeIndex {
    std::map<std::string, const CFileNode*> byPath;
    std::vector<std::pair<std::string, const CFileNode*>> all;
};

inline TreeIndex IndexTree(const CFileNode* top) { return {PathsBelow(top), NodesBelow(top)}; }

/// The file's bytes as its extents give them, cut to its size; false when a
/// read fails or the extents are shorter than the size.
inline bool ReadExtents(IStorageDev& device, const CFileNode* node, std::vector<uint8_t>& out) {
    out.clear();
    const IFileProperties* p = node->GetProperties();
    uint64_t start = 0;
    int spc = 0;
    if (!p || !node->GetVolumeLayout(start, spc) || spc <= 0) return false;
    if (p->GetSize() == 0) return true;
    IDataRunList* runs = p->GetDataRunList();
    if (!runs) return false;
    for (const DataRun* run = runs->GetFirstRun(); run && out.size() < p->GetSize(); run = runs->GetNextRun()) {
        std::vector<uint8_t> chunk(SectorBytes(run->count * static_cast<uint64_t>(spc)));
        if (!device.ReadSectors(chunk.data(), start + static_cast<uint64_t>(run->start) * spc, run->count * spc)) return false;
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    if (out.size() < p->GetSize()) return false;
    out.resize(p->GetSize());
    return true;
}

/// FILETIME as "YYYY-MM-DD HH:MM" (to the minute, as mdir shows it).
inline std::string MinuteText(uint64_t filetime) {
    if (filetime == 0) return "";
    const time_t seconds = static_cast<time_t>(filetime / 10'000'000 - 11'644'473'600LL);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &tm);
    return text;
}


}  // namespace korvix::test
