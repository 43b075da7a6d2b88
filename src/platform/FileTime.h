// SPDX-License-Identifier: GPL-3.0-or-later
// FILETIME values: 100 ns ticks since 1601-01-01.
#pragma once

#include <cstdint>
#include <ctime>

namespace korvix {

inline constexpr uint64_t kFileTimeTicksPerSecond = 10'000'000;
inline constexpr int64_t kFileTimeEpochToUnix = 11'644'473'600;  ///< seconds from 1601 to 1970

/// The same instant as a timespec since 1970.
[[nodiscard]] inline timespec FileTimeToTimespec(uint64_t filetime) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(static_cast<int64_t>(filetime / kFileTimeTicksPerSecond) - kFileTimeEpochToUnix);
    ts.tv_nsec = static_cast<long>(filetime % kFileTimeTicksPerSecond) * 100;
    return ts;
}

}  // namespace korvix
