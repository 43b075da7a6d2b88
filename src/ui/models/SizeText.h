// SPDX-License-Identifier: GPL-3.0-or-later
// The texts every list and dialog shows for byte counts and volume kinds.
#pragma once

#include <QString>
#include <cstdint>

namespace korvix::ui {

/// "1.500 KB": divided by 1024 while at least 1024, at most four times, with
/// three significant places below 10, two below 100, one below 1000.
[[nodiscard]] QString SizeText(uint64_t bytes);

/// Bytes of `sectors` 512-byte sectors; the largest value when that does not fit.
[[nodiscard]] constexpr uint64_t SectorBytes(uint64_t sectors) {
    return sectors > UINT64_MAX / 512 ? UINT64_MAX : sectors * 512;
}

/// "FAT12", "FAT16", "FAT32", "NTFS", "RAW", "Unknown", "exFAT" for the
/// FileSystemType codes; empty for any other code.
[[nodiscard]] QString FileSystemTypeName(int code);

}  // namespace korvix::ui
