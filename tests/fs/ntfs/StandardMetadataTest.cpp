// SPDX-License-Identifier: GPL-3.0-or-later
// The standard $AttrDef and $UpCase contents that the engine builds, against
// what mkntfs wrote into the fixture volumes.
#include <gtest/gtest.h>

#include "fs/ntfs/StandardMetadata.h"
#include "support/NtfsSystemFiles.h"
#include "NtfsTestSupport.h"

namespace korvix {
namespace {

TEST(StandardMetadata, EqualsWhatMkntfsWrites) {
    auto image = test::LoadImage("ntfs.img");
    struct Case {
        uint32_t record;
        std::span<const uint8_t> expected;
    };
    for (const Case& c : {Case{4, StandardAttrDef()}, Case{10, StandardUpCase()}}) {
        const auto file = test::FindSystemFile(*image, 0, c.record);
        ASSERT_TRUE(file) << "record " << c.record;
        const std::vector<uint8_t> written = test::ReadSystemFile(*image, 0, *file);
        ASSERT_EQ(written.size(), c.expected.size()) << "record " << c.record;
        // The first differing byte tells which definition or code unit is wrong.
        const auto diff = std::mismatch(written.begin(), written.end(), c.expected.begin());
        EXPECT_EQ(diff.first, written.end()) << "record " << c.record << " differs at byte "
                                             << (diff.first - written.begin());
    }
}

}  // namespace
}  // namespace korvix
