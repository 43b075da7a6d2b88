// SPDX-License-Identifier: GPL-3.0-or-later
// Base of the ISO media analysers (MP4, 3GP): the top-level boxes are
// followed forward with sector requests while the scan goes on, so nothing
// is read back from the disk.
#pragma once

#include "search/raw/IRawFileAnalyser.h"

namespace korvix {

class BoxWalkAnalyser : public IRawFileAnalyser {
public:
    static constexpr uint32_t kMaxBoxes = 500;

    /// The first box's size, then a request for the next box header.
    bool StartSizing(CRawFileInfo& file, ByteSpan sector, IRawScanServices& scan) override;
    /// One box header: a known top-level type adds its size and asks for the
    /// next; anything else ends the walk with the size reached.
    void OnSectors(CRawFileInfo& file, ByteSpan data, uint64_t firstSector, uint64_t count, uint64_t parameter,
                   IRawScanServices& scan) override;
    [[nodiscard]] bool UsesScanServices() const override { return true; }

protected:
    using IRawFileAnalyser::IRawFileAnalyser;

private:
    void RequestBox(CRawFileInfo& file, uint64_t position, uint32_t boxes, IRawScanServices& scan) const;
};

/// Request parameters of the forward walks: a file offset and how many
/// structures were taken so far.
[[nodiscard]] constexpr uint64_t PackWalk(uint64_t position, uint32_t count) {
    return (position & 0xFFFFFFFFFFFFull) | (static_cast<uint64_t>(count) << 48);
}
[[nodiscard]] constexpr uint64_t WalkPosition(uint64_t parameter) { return parameter & 0xFFFFFFFFFFFFull; }
[[nodiscard]] constexpr uint32_t WalkCount(uint64_t parameter) { return static_cast<uint32_t>(parameter >> 48); }
/// Positions at or past this do not fit the parameter.
inline constexpr uint64_t kWalkPositionLimit = 1ull << 48;

/// The bytes at file offset `position` inside delivered sectors, or empty.
[[nodiscard]] ByteSpan DeliveredAt(const CRawFileInfo& file, ByteSpan data, uint64_t firstSector, uint64_t position);

}  // namespace korvix
