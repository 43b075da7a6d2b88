// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/VblkDatabase.h"

#include <gtest/gtest.h>

#include "layout/VblkFieldReader.h"
#include "support/DynamicDiskBuilder.h"

namespace korvix {
namespace {

using test::DynamicDiskBuilder;

// The fields start after 24 zero bytes, so every expected Position below is 24 plus the bytes
// taken.
std::vector<uint8_t> Record(std::vector<uint8_t> fields) {
    std::vector<uint8_t> r(24, 0);
    r.insert(r.end(), fields.begin(), fields.end());
    return r;
}

// A var number is a length byte and that many big-endian bytes: {3, 1, 2, 3} reads 0x010203 and
// takes 4. A bad length gives UINT64_MAX, takes only the length byte and still leaves Ok set; past
// 8 bytes only the last 8 count.
TEST(VblkFieldReader, VarNumbers) {
    struct Case {
        std::vector<uint8_t> bytes;
        uint64_t value;
        size_t taken;
    };
    const Case cases[] = {
        {{1, 0x7F}, 0x7F, 2},
        {{3, 0x01, 0x02, 0x03}, 0x010203, 4},
        {{0, 0x55}, UINT64_MAX, 1},  // length 0
        {{65, 0x55}, UINT64_MAX, 1},  // longer than 64
        {{4, 1, 2}, UINT64_MAX, 1},  // beyond the record
        {{10, 9, 9, 1, 2, 3, 4, 5, 6, 7, 8}, 0x0102030405060708, 11},  // the last 8 bytes stay
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> r = Record(c.bytes);
        VblkFieldReader f(r);
        EXPECT_EQ(f.VarNumber(), c.value);
        EXPECT_EQ(f.Position(), 24 + c.taken);
        EXPECT_TRUE(f.Ok());
    }
    // With nothing after the header even the length byte is missing, which is the only case here
    // that clears Ok.
    const std::vector<uint8_t> empty = Record({});
    VblkFieldReader f(empty);
    (void)f.VarNumber();
    EXPECT_FALSE(f.Ok());  // no length byte at all
}

// The limit keeps one byte less than given: 128 keeps 127 of the 200 'n', 2 keeps "a" of "ab", yet
// the reader still steps over the whole string. A length of 9 with one byte left gives an empty
// string and ends the reader at the record's end.
TEST(VblkFieldReader, StringsAreCutToTheirField) {
    std::vector<uint8_t> fields;
    DynamicDiskBuilder::PutVarString(fields, std::string(200, 'n'));
    DynamicDiskBuilder::PutVarString(fields, "ab");
    fields.push_back(0);  // empty string
    fields.push_back(9);  // longer than what is left
    const std::vector<uint8_t> r = Record(fields);
    VblkFieldReader f(r);
    EXPECT_EQ(f.VarString(128), std::string(127, 'n'));
    EXPECT_EQ(f.VarString(2), "a");
    EXPECT_EQ(f.VarString(128), "");
    EXPECT_EQ(f.VarString(128), "");
    EXPECT_EQ(f.Position(), r.size());
}

// Four zeroed 512-byte sectors with unit i copied at byte 128 × i, so units are parsed in the
// order given.
std::vector<uint8_t> Region(const std::vector<std::vector<uint8_t>>& units) {
    std::vector<uint8_t> region(4 * 512, 0);
    for (size_t i = 0; i < units.size(); ++i) std::copy(units[i].begin(), units[i].end(), region.begin() + 128 * i);
    return region;
}

// A disk record whose alternate name makes it 250 data bytes long.
std::vector<uint8_t> LongDiskRecord() {
    std::vector<uint8_t> d;
    DynamicDiskBuilder::PutVarNumber(d, 7);
    DynamicDiskBuilder::PutVarString(d, "Disk7");
    DynamicDiskBuilder::PutVarString(d, "4b525844-0000-4000-8000-000000000007");
    // One byte is left for the name's length byte; with 45 bytes before it the name is 204
    // characters, so its final Z lies beyond the 127 kept.
    const size_t rest = 250 - d.size() - 1;
    DynamicDiskBuilder::PutVarString(d, std::string(rest - 1, 'x') + "Z");
    EXPECT_EQ(d.size(), 250u);
    return d;
}

TEST(VblkDatabase, RecordsAreRebuiltFromTheirFragments) {
    const auto units = DynamicDiskBuilder::Fragment(42, 0x34, 0, LongDiskRecord());
    // The 250 data bytes need three fragments, which the cases below reorder, drop or alter.
    ASSERT_EQ(units.size(), 3u);
    {
        const VblkDatabase db = ParseVblkDatabase(Region(units));
        ASSERT_EQ(db.disks.size(), 1u);
        EXPECT_EQ(db.disks[0].objectId, 7u);
        EXPECT_EQ(db.disks[0].diskId, "4b525844-0000-4000-8000-000000000007");
        EXPECT_EQ(db.disks[0].alternateName.size(), 127u);  // cut to its field
    }
    {  // continuations are walked once, in order: fragment 2 ahead of 1 is missed
        const VblkDatabase db = ParseVblkDatabase(Region({units[0], units[2], units[1]}));
        EXPECT_TRUE(db.disks.empty());
    }
    {
        // Without its last fragment the record is never completed and nothing is listed.
        const VblkDatabase db = ParseVblkDatabase(Region({units[0], units[1]}));
        EXPECT_TRUE(db.disks.empty());
    }
    {  // a first fragment that claims more than its fragments carry
        auto lying = units;
        lying[0][20] = 0x7F;  // data length 0x7F0000FA
        const VblkDatabase db = ParseVblkDatabase(Region(lying));
        EXPECT_TRUE(db.disks.empty());
    }
    {  // a continuation from another record does not complete this one
        auto other = units;
        other[2][11] = 43;
        const VblkDatabase db = ParseVblkDatabase(Region(other));
        EXPECT_TRUE(db.disks.empty());
    }
}

TEST(VblkDatabase, NewerDiskRecordsKeepTheirIdAsBytes) {
    std::vector<uint8_t> d;
    DynamicDiskBuilder::PutVarNumber(d, 3);
    DynamicDiskBuilder::PutVarString(d, "Disk3");
    // Sixteen raw bytes after the name; the expected text shows them in stored order, lower case,
    // in GUID groups.
    for (int i = 0; i < 16; ++i) d.push_back(static_cast<uint8_t>(0x10 * (i % 16) + i % 16));
    const VblkDatabase db = ParseVblkDatabase(Region(DynamicDiskBuilder::Fragment(5, 0x44, 0, d)));
    ASSERT_EQ(db.disks.size(), 1u);
    EXPECT_EQ(db.disks[0].diskId, "00112233-4455-6677-8899-aabbccddeeff");
}

TEST(VblkDatabase, LinksVolumesComponentsPartitionsAndDisks) {
    DynamicDiskBuilder b;
    // Volume1 puts volume 0–999 at disk 0 sector 0 and 1000–1499 at disk 1 sector 0; Volume2 takes
    // 100 sectors of disk 1 from sector 500.
    b.AddDisk(DynamicDiskBuilder::DiskSectorsFor(1000));
    b.AddDisk(DynamicDiskBuilder::DiskSectorsFor(1000));
    test::LdmVolume v;
    v.sectors = 1500;
    v.components.push_back({2, {{0, 0, 0, 1000, 0}, {1, 0, 1000, 500, 0}}});
    b.AddVolume(v);
    v.name = "Volume2";
    v.components = {{2, {{1, 500, 0, 100, 0}}}};
    b.AddVolume(v);
    const std::vector<std::vector<uint8_t>> images = b.Build();
    // The database is the last kDatabaseSectors sectors of the first disk image; 2046 of them go
    // to the parser.
    const uint64_t config = images[0].size() / 512 - DynamicDiskBuilder::kDatabaseSectors;
    const VblkDatabase db = ParseVblkDatabase(ByteSpan(images[0]).subspan(config * 512, 2046 * 512));
    ASSERT_EQ(db.volumes.size(), 2u);
    ASSERT_EQ(db.components.size(), 2u);
    ASSERT_EQ(db.partitions.size(), 3u);
    ASSERT_EQ(db.disks.size(), 2u);
    EXPECT_EQ(db.volumes[0].name, "Volume1");
    EXPECT_EQ(db.volumes[0].volumeType, 3);
    EXPECT_EQ(db.volumes[0].sectorCount, 1500u);
    EXPECT_EQ(db.volumes[0].partitionType, 0x07);
    EXPECT_EQ(db.volumes[0].guid[15], 0xAF);
    EXPECT_EQ(db.components[0].partitionCount, 2u);
    EXPECT_EQ(db.partitions[1].startSector, 0u);
    EXPECT_EQ(db.partitions[1].volumeOffset, 1000u);
    EXPECT_EQ(db.partitions[1].sectorCount, 500u);
    ASSERT_EQ(db.PartitionsOf(0).size(), 2u);
    EXPECT_EQ(db.PartitionsOf(0)[0], 1u);  // newest in front
    EXPECT_EQ(db.partitionDisk[1], std::optional<size_t>(1));
    ASSERT_EQ(db.ComponentsOf(1).size(), 1u);
    EXPECT_EQ(db.ComponentsOf(1)[0], 1u);
    EXPECT_TRUE(db.IsAcceptable(0));
    EXPECT_TRUE(db.IsAcceptable(1));
}

}  // namespace
}  // namespace korvix
