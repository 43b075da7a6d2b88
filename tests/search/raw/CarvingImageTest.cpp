// SPDX-License-Identifier: GPL-3.0-or-later
// Every RAW type, made by a real tool where one exists, laid into one image:
// each file is found at its sector and sized as its rule says.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

#include "search/full/IntelligentSearchController.h"
#include "search/raw/RawTestBytes.h"
#include "search/raw/RawScanRunner.h"
#include "search/raw/RawTreeBuilder.h"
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

std::vector<uint8_t> FileBytes(const std::string& name) {
    std::ifstream in(test::Fixture("raw-files/" + name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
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
        // Byte-exact: what the found run holds is the file the tool wrote.
        const std::vector<uint8_t> original = FileBytes(p.name);
        if ((*it)->size == original.size()) {
            const std::vector<uint8_t> found(device.Bytes().begin() + static_cast<std::ptrdiff_t>(SectorBytes(p.sector)),
                                             device.Bytes().begin() + static_cast<std::ptrdiff_t>(SectorBytes(p.sector) + original.size()));
            EXPECT_TRUE(found == original);
        }
        typesSeen.insert(p.type);
    }
    for (const RawTypeEntry& e : RawTypeRegistry()) EXPECT_TRUE(typesSeen.count(e.id)) << e.extension;
    // The counts are of the files that will be listed: the frames of an MP3
    // that begin on a sector, say, are matched but never get a size of their own.
    uint64_t listed = 0;
    for (const auto& f : scan.files) listed += IsListedRawFile(*f, settings);
    EXPECT_EQ(scan.statistics[kStatFilesIdentified], listed);
    EXPECT_EQ(scan.statistics[kStatTotalFilesFound], listed);
    // The frames of an MP3 and the member headers of a tar archive that
    // begin on a sector are parts of their file, never files of their own.
    std::set<uint64_t> placedSectors;
    for (const Placed& p : placed) placedSectors.insert(p.sector);
    for (const auto& f : scan.files) {
        if (IsListedRawFile(*f, settings) && (f->fileType == 40 || f->fileType == 58)) {
            EXPECT_TRUE(placedSectors.count(f->startSector)) << f->startSector;
        }
    }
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

using FileRow = std::tuple<uint64_t, int, uint64_t>;  // start sector, type, size

std::vector<FileRow> Rows(const RawFileSet& files) {
    std::vector<FileRow> rows;
    for (const auto& f : files) rows.emplace_back(f->startSector, f->fileType, f->size);
    return rows;
}

// The full scan keeps its last blocks in the read-ahead's buffers and the
// signature scanner sizes files straight from them; scanning the device block
// by block with copies must find the very same files and sizes. The image
// holds the carving image four times, each copy followed by pseudo-random
// bytes, so that the kept blocks are reused many times over and files cross
// the edges of blocks and of the buffer ring; its sector count is cut to a
// whole number of blocks (the last block is whole but never cached) and to
// one more than that (a last block of one sector).
TEST(CarvingImage, FullScanPassFindsWhatABlockByBlockScanFinds) {
    const std::vector<uint8_t> carve = ImageBytes();
    ASSERT_FALSE(carve.empty());
    std::mt19937 random(7);
    std::vector<uint8_t> image;
    for (int copy = 0; copy < 4; ++copy) {
        image.insert(image.end(), carve.begin(), carve.end());
        for (size_t i = 0; i < 3 * 1048576; ++i) image.push_back(static_cast<uint8_t>(random()));
    }
    const uint64_t blocks = image.size() / kSectorSize / CIntelligentSearchController::kBlockSectors;
    ASSERT_GT(blocks, 2u * CIntelligentSearchController::kKeptBlocks);
    for (const uint64_t sectors : {blocks * 1000, (blocks - 1) * 1000 + 1}) {
        SCOPED_TRACE(sectors);
        std::vector<uint8_t> bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(SectorBytes(sectors)));
        test::MemoryStorageDev device(std::move(bytes));
        const ScanSettings settings = test::AllTypesSettings();
        const test::RawScanResult direct = test::RunRawScan(device, settings);

        RawFileSet files;
        CRAWSearchController raw(settings);
        raw.SetRawFileSet(&files);
        CIntelligentSearchController pass;
        pass.AddController(&raw);
        pass.SetDevice(&device);
        ASSERT_TRUE(pass.RunHere(nullptr));
        EXPECT_GT(files.size(), 4u * 40u);
        EXPECT_EQ(Rows(files), Rows(direct.files));
    }
}

}  // namespace
}  // namespace korvix
