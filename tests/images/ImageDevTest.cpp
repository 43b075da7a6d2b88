// SPDX-License-Identifier: GPL-3.0-or-later
// The image-format devices against the raw images they were made from: the
// same size and the same bytes through every read shape; the damaged sets
// refused with their reason, a damaged chunk read as unreadable sectors.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "storage/SalvagingRead.h"
#include "storage/images/EwfSegments.h"
#include "storage/images/ImageDev.h"
#include "support/Fixtures.h"

namespace korvix {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path ImageFixture(const std::string& name) { return test::Fixture("imgfmt") / name; }

struct Case {
    const char* file;
    ImageFormat format;
    const char* raw;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.file; }

class ImageFormatTest : public ::testing::TestWithParam<Case> {};

// Whole-image passes in 1 MiB reads, then odd-sized reads across chunk,
// grain, block and piece edges: every byte as in the raw image.
TEST_P(ImageFormatTest, ReadsTheRawImagesBytes) {
    const Case c = GetParam();
    if (!ImageFormatCompiledIn(c.format)) GTEST_SKIP() << "built without " << ImageFormatName(c.format);
    const std::vector<uint8_t> raw = ReadFile(test::Fixture(c.raw));
    ASSERT_FALSE(raw.empty());
    std::string error;
    std::unique_ptr<CDiskDev> disk = OpenDiskOrImage(ImageFixture(c.file), error);
    ASSERT_TRUE(disk) << error;
    const auto* image = dynamic_cast<const CImageDev*>(disk.get());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->Details().format, c.format);
    EXPECT_TRUE(disk->IsImageFile());
    const uint64_t sectors = raw.size() / kSectorSize;
    ASSERT_EQ(disk->GetSectorCount(), sectors);

    std::vector<uint8_t> buffer(2048 * kSectorSize);
    for (uint64_t s = 0; s < sectors; s += 2048) {
        const uint64_t n = std::min<uint64_t>(2048, sectors - s);
        ASSERT_TRUE(disk->ReadSectors(buffer.data(), s, n)) << "sector " << s;
        ASSERT_EQ(0, std::memcmp(buffer.data(), raw.data() + s * kSectorSize, n * kSectorSize)) << "sector " << s;
    }
    for (uint64_t s = 1; s + 131 < sectors; s += 997) {
        ASSERT_TRUE(disk->ReadSectors(buffer.data(), s, 131));
        ASSERT_EQ(0, std::memcmp(buffer.data(), raw.data() + s * kSectorSize, 131 * kSectorSize)) << "sector " << s;
    }
    // Past the end: false, and zeros for what is not there.
    std::memset(buffer.data(), 0xAA, 4 * kSectorSize);
    EXPECT_FALSE(disk->ReadSectors(buffer.data(), sectors - 2, 4));
    EXPECT_EQ(0, std::memcmp(buffer.data(), raw.data() + (sectors - 2) * kSectorSize, 2 * kSectorSize));
    EXPECT_EQ(std::vector<uint8_t>(2 * kSectorSize, 0),
              std::vector<uint8_t>(buffer.begin() + 2 * kSectorSize, buffer.begin() + 4 * kSectorSize));
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ImageFormatTest,
    ::testing::Values(Case{"fat16.E01", ImageFormat::Ewf, "fat16.img"}, Case{"ntfs.E01", ImageFormat::Ewf, "ntfs.img"},
                      Case{"demo.E01", ImageFormat::Ewf, "demo.img"},
                      Case{"fat16.vmdk", ImageFormat::Vmdk, "fat16.img"},
                      Case{"demo.vmdk", ImageFormat::Vmdk, "demo.img"},
                      Case{"fat16.vhdx", ImageFormat::Vhdx, "fat16.img"},
                      Case{"demo.vhdx", ImageFormat::Vhdx, "demo.img"},
                      Case{"fat16.vhd", ImageFormat::Vhd, "fat16.img"},
                      Case{"fat16-fixed.vhd", ImageFormat::Vhd, "fat16.img"},
                      Case{"demo.vhd", ImageFormat::Vhd, "demo.img"},
                      Case{"fat16.qcow2", ImageFormat::Qcow, "fat16.img"},
                      Case{"demo.qcow2", ImageFormat::Qcow, "demo.img"},
                      Case{"fat16.raw.001", ImageFormat::SplitRaw, "fat16.img"},
                      Case{"demo.raw.001", ImageFormat::SplitRaw, "demo.img"}),
    [](const ::testing::TestParamInfo<Case>& param) {
        std::string name = param.param.file;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// The E01 set: its segments found from the first, the case metadata and the
// hashes ewfacquire stored.
TEST(EwfImageTest, KeepsCaseMetadataAndHashes) {
    if (!ImageFormatCompiledIn(ImageFormat::Ewf)) GTEST_SKIP() << "built without libewf";
    std::string error;
    auto disk = OpenDiskOrImage(ImageFixture("ntfs.E01"), error);
    ASSERT_TRUE(disk) << error;
    const ImageDetails& details = dynamic_cast<const CImageDev&>(*disk).Details();
    EXPECT_GT(details.files.size(), 2u);
    EXPECT_EQ(details.files[1], ImageFixture("ntfs.E02").string());
    auto value = [](const auto& list, const std::string& key) {
        for (const auto& [k, v] : list)
            if (k == key) return v;
        return std::string();
    };
    EXPECT_EQ(value(details.caseInfo, "case_number"), "KX-31");
    EXPECT_EQ(value(details.caseInfo, "evidence_number"), "EV-ntfs");
    EXPECT_EQ(value(details.caseInfo, "examiner_name"), "Korvix tests");
    EXPECT_EQ(value(details.hashes, "md5").size(), 32u);
    EXPECT_EQ(value(details.hashes, "sha1").size(), 40u);
}

// Sets that cannot be read whole are refused at open, with the reason.
TEST(DamagedImageTest, RefusedWithTheirReason) {
    struct Refusal {
        const char* file;
        ImageFormat format;
        std::string reason;
    };
    const Refusal cases[] = {
        {"missing/ntfs.E01", ImageFormat::Ewf,
         "E01 image: segment 2 (" + ImageFixture("missing/ntfs.E02").string() + ") is missing"},
        {"truncated.vmdk", ImageFormat::Vmdk, "VMDK image: truncated: "},
        {"missing/fat16.raw.001", ImageFormat::SplitRaw,
         "split raw image: the piece " + ImageFixture("missing/fat16.raw.002").string() + " is missing"},
    };
    for (const Refusal& c : cases) {
        if (!ImageFormatCompiledIn(c.format)) continue;
        std::string error;
        EXPECT_FALSE(OpenDiskOrImage(ImageFixture(c.file), error)) << c.file;
        EXPECT_EQ(error.substr(0, c.reason.size()), c.reason) << c.file << ": " << error;
    }
}

// A chunk whose checksum fails is unreadable: the read that meets it fails,
// the salvaging read leaves exactly that chunk's sectors as zeros, and every
// other sector still has the raw image's bytes.
TEST(EwfImageTest, DamagedChunkIsUnreadableNotStale) {
    if (!ImageFormatCompiledIn(ImageFormat::Ewf)) GTEST_SKIP() << "built without libewf";
    const std::vector<uint8_t> raw = ReadFile(test::Fixture("fat16.img"));
    uint64_t flipped = 0;
    std::ifstream(ImageFixture("badchunk.offset")) >> flipped;
    ASSERT_GT(flipped, 0u);
    std::string error;
    auto disk = OpenDiskOrImage(ImageFixture("badchunk.E01"), error);
    ASSERT_TRUE(disk) << error;
    const uint64_t badSector = flipped / kSectorSize;
    const uint64_t chunkFirst = badSector / 64 * 64;  // ewfacquire's chunks are 64 sectors

    std::vector<uint8_t> buffer(256 * kSectorSize, 0xAA);
    const uint64_t first = chunkFirst >= 64 ? chunkFirst - 64 : 0;
    EXPECT_FALSE(disk->ReadSectors(buffer.data(), first, 256));
    std::vector<SectorRange> unread;
    EXPECT_EQ(ReadSectorsSalvaging(*disk, buffer.data(), first, 256, 16, &unread), 256u - 64u);
    EXPECT_EQ(unread, (std::vector<SectorRange>{{chunkFirst - first, 64}}));
    for (uint64_t s = 0; s < 256; ++s) {
        const uint8_t* got = buffer.data() + s * kSectorSize;
        const bool bad = first + s >= chunkFirst && first + s < chunkFirst + 64;
        if (bad)
            EXPECT_EQ(std::vector<uint8_t>(got, got + kSectorSize), std::vector<uint8_t>(kSectorSize, 0)) << s;
        else
            EXPECT_EQ(0, std::memcmp(got, raw.data() + (first + s) * kSectorSize, kSectorSize)) << s;
    }
    // Asked again (the library keeps the chunk cached): still unreadable.
    EXPECT_FALSE(disk->ReadSectors(buffer.data(), badSector, 1));
}

// A monolithic sparse VMDK names itself in its descriptor by the name it was
// made under; a renamed copy elsewhere reads its own bytes.
TEST(VmdkImageTest, RenamedCopyReadsItself) {
    if (!ImageFormatCompiledIn(ImageFormat::Vmdk)) GTEST_SKIP() << "built without libvmdk";
    const fs::path dir = fs::temp_directory_path() / ("korvix-vmdk-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::copy_file(ImageFixture("ntfs.vmdk"), dir / "renamed.vmdk", fs::copy_options::overwrite_existing);
    std::string error;
    auto disk = OpenDiskOrImage(dir / "renamed.vmdk", error);
    ASSERT_TRUE(disk) << error;
    const std::vector<uint8_t> raw = ReadFile(test::Fixture("ntfs.img"));
    std::vector<uint8_t> buffer(raw.size());
    EXPECT_TRUE(disk->ReadSectors(buffer.data(), 0, raw.size() / kSectorSize));
    EXPECT_TRUE(buffer == raw);
    disk.reset();
    fs::remove_all(dir);
}

TEST(ImageMagicTest, MagicDecidesNotTheName) {
    using B = std::vector<uint8_t>;
    auto bytes = [](std::string_view s) { return B(s.begin(), s.end()); };
    struct Magic {
        B head;
        B tail;
        ImageFormat format;
    };
    const B zeros(512, 0);
    const Magic cases[] = {
        {bytes(std::string_view("EVF\x09\x0d\x0a\xff\x00\x01", 9)), {}, ImageFormat::Ewf},
        {bytes(std::string_view("LVF\x09\x0d\x0a\xff\x00\x01", 9)), {}, ImageFormat::EwfLogical},
        {bytes("KDMV\x01"), {}, ImageFormat::Vmdk},
        {bytes("# Disk DescriptorFile\n"), {}, ImageFormat::Vmdk},
        {bytes("vhdxfile"), {}, ImageFormat::Vhdx},
        {bytes("QFI\xfb"), {}, ImageFormat::Qcow},
        {bytes("conectix"), {}, ImageFormat::Vhd},
        {zeros, bytes("conectix"), ImageFormat::Vhd},  // fixed: the footer alone
        {zeros, zeros, ImageFormat::Raw},
        {bytes("EVF"), {}, ImageFormat::Raw},
    };
    for (const Magic& c : cases) EXPECT_EQ(FormatFromMagic(c.head, c.tail), c.format) << ImageFormatName(c.format);
    // A split piece is no split image without its next piece; a later piece
    // opened alone is a raw image.
    EXPECT_EQ(DetectImageFormat(ImageFixture("fat16.raw.002")), ImageFormat::Raw);
    EXPECT_EQ(DetectImageFormat(ImageFixture("fat16.raw.001")), ImageFormat::SplitRaw);
    // An E01 named like anything else is still an E01.
    EXPECT_EQ(DetectImageFormat(ImageFixture("badchunk.E01")), ImageFormat::Ewf);
}

TEST(EwfSegmentsTest, SegmentNames) {
    EXPECT_EQ(EwfSegmentName("d/disk.E01", 2), "d/disk.E02");
    EXPECT_EQ(EwfSegmentName("disk.E01", 99), "disk.E99");
    EXPECT_EQ(EwfSegmentName("disk.E01", 100), "disk.EAA");
    EXPECT_EQ(EwfSegmentName("disk.E01", 127), "disk.EBB");
    EXPECT_EQ(EwfSegmentName("disk.e01", 101), "disk.eab");
    EXPECT_EQ(EwfSegmentName("disk.E01", 100 + 26 * 26), "disk.FAA");
    EXPECT_EQ(EwfSegmentName("disk", 2), "");
}

}  // namespace
}  // namespace korvix
