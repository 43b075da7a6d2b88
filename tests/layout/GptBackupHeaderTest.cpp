// SPDX-License-Identifier: GPL-3.0-or-later
// GPT disks whose primary header is lost (tools/make-gpt-backup-fixtures.sh):
// sgdisk wrote a 256-entry table with a partition in entry 200, then the
// primary header was zeroed. The backup header in the disk's last LBA, in
// the disk's own LBA size, must find both partitions.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "layout/PartitionTableAnalyze.h"
#include "platform/Utf.h"
#include "storage/DiskDev.h"
#include "support/Fixtures.h"

namespace korvix {
namespace {

struct Listed {
    uint64_t start, sectors;
    std::string label;
};

std::vector<Listed> ListedPartitions(const std::string& image) {
    std::ifstream in(test::Fixture("gpt-backup.list"));
    std::vector<Listed> out;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string name;
        Listed l;
        fields >> name >> l.start >> l.sectors >> l.label;
        if (name == image) out.push_back(l);
    }
    return out;
}

TEST(GptBackupHeader, ListsEveryPartitionWhenThePrimaryHeaderIsGone) {
    const struct {
        const char* image;
        uint32_t given;
        uint32_t lbaSize;
        const char* reason;
    } cases[] = {
        {"gpt-backup.img", 0, 512, "backup GPT header in the last 512 bytes"},
        {"gpt-backup.img", 512, 512, "given"},
        {"gpt4k-backup.img", 0, 4096, "backup GPT header in the last 4096 bytes"},
        {"gpt4k-backup.img", 4096, 4096, "given"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.image) + " " + std::to_string(c.given));
        CDiskDev disk(test::Fixture(c.image).string());
        ASSERT_TRUE(disk.IsOpen());
        std::vector<PartitionRecord> records;
        PartitionTableLayout used;
        (void)CPartitionTableAnalyze::Analyze(disk, records, c.given, &used);
        EXPECT_EQ(used.sectorSize, c.lbaSize);
        EXPECT_STREQ(used.reason, c.reason);
        const std::vector<Listed> want = ListedPartitions(c.image);
        ASSERT_EQ(want.size(), 2u);
        ASSERT_EQ(records.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(records[i].startSector, want[i].start) << want[i].label;
            EXPECT_EQ(records[i].sectorCount, want[i].sectors) << want[i].label;
            EXPECT_EQ(Utf16ToUtf8(records[i].label), want[i].label);
        }
    }
}

}  // namespace
}  // namespace korvix
