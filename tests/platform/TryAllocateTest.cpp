// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/TryAllocate.h"

namespace korvix {
namespace {

// A size of UINT64_MAX returns false instead of throwing and leaves the vector empty. A size that
// fits fills the vector with the given value.
TEST(TryAssign, SizesFromDamagedFieldsFailInsteadOfThrowing) {
    std::vector<uint32_t> table{1, 2, 3};
    EXPECT_FALSE(TryAssign(table, UINT64_MAX));
    EXPECT_TRUE(table.empty());
    EXPECT_TRUE(TryAssign(table, 4, 7u));
    EXPECT_EQ(table, (std::vector<uint32_t>{7, 7, 7, 7}));
}

}  // namespace
}  // namespace korvix
