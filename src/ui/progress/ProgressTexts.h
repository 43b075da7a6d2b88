// SPDX-License-Identifier: GPL-3.0-or-later
// Time texts and bar scaling shared by the progress dialogs.
#pragma once

#include <QString>
#include <cstdint>

namespace korvix::ui {

/// "%02d:%02d:%02d" of a duration in milliseconds.
[[nodiscard]] QString PaddedDuration(uint64_t milliseconds);
/// "%d:%d:%d" of a duration in milliseconds (the full scan's form).
[[nodiscard]] QString UnpaddedDuration(uint64_t milliseconds);
/// A remaining time of `seconds`, shown padded with one second added, so
/// that a nearly finished job never reads 00:00:00.
[[nodiscard]] QString PaddedRemaining(uint64_t seconds);

/// 1 for ranges up to 1000 units, else the smallest power of ten that
/// brings the range to 1000 or below: a bar of range / scale steps.
[[nodiscard]] uint64_t ProgressScale(uint64_t range);

}  // namespace korvix::ui
