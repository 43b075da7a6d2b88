// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "ui/progress/ProgressTexts.h"

namespace korvix::ui {
namespace {

// ProgressScale(range) returns the divisor that brings range down to at most a thousand steps. For
// example, 1000 keeps 1, 1001 needs 10, and 123456 needs 1000, giving about 123 steps. A zero
// range still gives 1.
TEST(ProgressTextsTest, ScaleKeepsTheBarAtAThousandStepsOrFewer) {
    const std::pair<uint64_t, uint64_t> cases[] = {{0, 1}, {1000, 1}, {1001, 10}, {10000, 10}, {123456, 1000}};
    for (auto [range, scale] : cases)
        EXPECT_EQ(ProgressScale(range), scale) << range;
}

TEST(ProgressTextsTest, DurationsAndRemainingTimes) {
    EXPECT_EQ(PaddedDuration(0), u"00:00:00");
    EXPECT_EQ(PaddedDuration(3723000), u"01:02:03");
    EXPECT_EQ(UnpaddedDuration(3723000), u"1:2:3");
    EXPECT_EQ(PaddedRemaining(0), u"00:00:01");  // one second is always added
    // 3599 seconds plus the added second make exactly one hour.
    EXPECT_EQ(PaddedRemaining(3599), u"01:00:00");
}

}  // namespace
}  // namespace korvix::ui
