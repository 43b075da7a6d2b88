// SPDX-License-Identifier: GPL-3.0-or-later
// Shared helpers of the NTFS tests: fixture images in memory, tree lookups and
// reading a file's bytes the way the recovery writer will.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fs/ntfs/NTFSFileProperties.h"
#include "fs/ntfs/NTFSTreeBuilder.h"
#include "fs/ntfs/NodeRecordAccess.h"
#include "fs/tree/TreeOps.h"
#include "fs/tree/TreePtr.h"
#include "platform/Utf.h"
#include "support/Fixtures.h"
#include "support/MemoryStorageDev.h"
#include "support/TreePaths.h"

namespace korvix::test {

/// One line of a fixture's manifest (tools/lib/fixture-lib.sh): a path below
/// the volume, folder or file, size and the three FILETIMEs.
struct ManifestEntry {
    std::string path;
    bool dir = false;
    uint64_t size = 0, creation = 0, modification = 0, access = 0;
};

inline std::vector<ManifestEntry> ReadManifest(const std::string& name) {
    std::ifstream in(Fixture(name));
    std::vector<ManifestEntry> out;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        ManifestEntry e;
        std::string kind;
        std::getline(fields, e.path, '\t');
        fields >> kind >> e.size >> e.creation >> e.modification >> e.access;
        e.dir = kind == "d";
        out.push_back(e);
    }
    return out;
}

inline std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::unique_ptr<MemoryStorageDev> LoadImage(const std::string& name) {
    return std::make_unique<MemoryStorageDev>(ReadWholeFile(Fixture(name)));
}

inline FileSystemTreePtr BuildTree(IStorageDev& device, IDIRBuildCallback* callback = nullptr) {
    return FileSystemTreePtr(BuildNTFSTree({0, 0}, device, callback));
}

inline std::string NameOf(const CFileNode* node) {
    return node->GetProperties() ? Utf16ToUtf8(node->GetProperties()->GetName()) : std::string();
}


inline const CNTFSFileProperties& Props(const CFileNode* node) {
    return dynamic_cast<const CNTFSFileProperties&>(*node->GetProperties());
}

/// A file's bytes from its run list (zeros for sparse runs) or its resident value.
inline std::vector<uint8_t> ReadFileData(const CFileNode* node, IStorageDev& device) {
    const IFileProperties& p = *node->GetProperties();
    IDataRunList* list = p.GetDataRunList();
    std::vector<uint8_t> out;
    if (!list) return out;
    if (list->IsResident()) {
        out.resize(4096);
        size_t length = 0;
        if (!ReadResidentData(*node, device, out, length)) return {};
        out.resize(length);
        return out;
    }
    uint64_t start = 0;
    int spc = 0;
    node->GetVolumeLayout(start, spc);
    for (const DataRun& run : list->Runs()) {
        const size_t at = out.size();
        out.resize(at + run.count * spc * kSectorSize);
        if (run.start >= 0 && !device.ReadSectors(out.data() + at, start + run.start * spc, run.count * spc)) return {};
        if (out.size() >= p.GetSize()) break;
    }
    if (out.size() < p.GetSize()) return {};
    out.resize(p.GetSize());
    return out;
}

}  // namespace korvix::test
