// SPDX-License-Identifier: GPL-3.0-or-later
// Every RAW type, made by a real tool where one exists, laid into one image:
// each file is found at its sector and sized as its rule says.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "search/raw/RawTestBytes.h"
#include "search/raw/RawScanRunner.h"
#include "search/raw/RawTypeRegistry.h"
#include "support/Fixtures.h"
#include "support/MemoryStorageDev.h"

namespace korvix {
namespace {

struct Placed {
    std::string name;
    int type;
    uint64_t sector;
    std::string size;
    bool onlyAlone;  // found when its type is the only one selected
};

std::vector<Placed> Manifest() {
    std::ifstream in(test::Fixture("raw-carve.txt"));
    std::vector<Placed> placed;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Placed p;
        std::string only;
        fields >> p.name >> p.type >> p.sector >> p.size >> only;
        p.onlyAlone = only == "only";
        placed.push_back(p);
    }
    return placed;
}

std::vector<uint8_t> ImageBytes() {
    std::ifstream in(test::Fixture("raw-carve.img"), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

uint64_t ExpectedSize(const Placed& p, const ScanSettings& settings) {
    return p.size == "max" ? settings.maxRawFileSize : std::stoull(p.size);
}

class CarvingImage : public ::testing::TestWithParam<int> {};

TEST_P(CarvingImage, EveryTypeIsFoundAtItsSectorAndSizedByItsRule) {
    const std::vector<Placed> placed = Manifest();
    ASSERT_GE(placed.size(), 46u);
    test::MemoryStorageDev device(ImageBytes());
    const ScanSettings settings = test::AllTypesSettings();
    const test::RawScanResult scan = test::RunRawScan(device, settings, GetParam());

    std::set<int> typesSeen;
    for (const Placed& p : placed) {
        if (p.onlyAlone) continue;
        SCOPED_TRACE(p.name);
        auto it = scan.files.find(p.sector);
        ASSERT_NE(it, scan.files.end());
        EXPECT_EQ((*it)->fileType, p.type);
        EXPECT_EQ((*it)->size, ExpectedSize(p, settings));
        typesSeen.insert(p.type);
    }
    for (const RawTypeEntry& e : RawTypeRegistry()) EXPECT_TRUE(typesSeen.count(e.id)) << e.extension;
    EXPECT_EQ(scan.statistics[kStatFilesIdentified], scan.files.size());
    EXPECT_EQ(scan.statistics[kStatTotalFilesFound], scan.files.size());
}

// 1000 is the full scan's block; 16 puts many files and requests across block ends.
INSTANTIATE_TEST_SUITE_P(BlockSizes, CarvingImage, ::testing::Values(1000, 16, 7));

TEST(CarvingImage, PreOleWordIsFoundWhenDocIsTheOnlySelectedType) {
    // With every type selected, OLE (added for MAX) covers DOC and the
    // pre-OLE Word analyser is not in the list.
    test::MemoryStorageDev device(ImageBytes());
    ScanSettings settings;
    settings.selectedRawTypes = {20};
    const test::RawScanResult scan = test::RunRawScan(device, settings);
    for (const Placed& p : Manifest()) {
        if (p.type != 20) continue;
        SCOPED_TRACE(p.name);
        auto it = scan.files.find(p.sector);
        ASSERT_NE(it, scan.files.end());
        EXPECT_EQ((*it)->size, ExpectedSize(p, settings));
    }
}

}  // namespace
}  // namespace korvix
