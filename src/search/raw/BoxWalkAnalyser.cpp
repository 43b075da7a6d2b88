// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/raw/BoxWalkAnalyser.h"

#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

constexpr size_t kLargeBoxHeader = 16;  // size 1, type, 64-bit size

// Only these five box types continue a walk. Any other type at the expected position ends it.
bool IsTopLevelBox(ByteSpan type) {
    for (std::string_view known : {"mdat", "moov", "free", "moof", "mfra"}) {
        if (HasText(type, 0, known)) return true;
    }
    return false;
}

}  // namespace

// This maps a byte offset in the file to the delivered data. With the file at sector 100, data
// from sector 102 and position 1100: base is 1024, so the span starts 76 bytes in. It is empty
// when the data starts after the file, or does not reach the position.
ByteSpan DeliveredAt(const CRawFileInfo& file, ByteSpan data, uint64_t firstSector, uint64_t position) {
    if (firstSector < file.startSector) return {};
    const uint64_t base = (firstSector - file.startSector) * kSectorSize;
    if (position < base || position - base >= data.size()) return {};
    return data.subspan(static_cast<size_t>(position - base));
}

bool BoxWalkAnalyser::StartSizing(CRawFileInfo& file, ByteSpan sector, IRawScanServices& scan) {
    const uint32_t first = LoadU32BE(sector, 0);
    // A first box under 8 bytes or over the limit sets no size and starts no walk, yet still
    // returns true.
    if (first < 8 || first > MaxFileSize()) return true;
    file.size = first;
    RequestBox(file, first, 1, scan);
    return true;
}

void BoxWalkAnalyser::RequestBox(CRawFileInfo& file, uint64_t position, uint32_t boxes,
                                 IRawScanServices& scan) const {
    // The walk ends after kMaxBoxes boxes, or at a position beyond the file limit or the walk
    // limit.
    if (boxes >= kMaxBoxes || position >= MaxFileSize() || position >= kWalkPositionLimit) return;
    const uint64_t inSector = position % kSectorSize;
    // A 16-byte header that would cross the sector end needs two sectors. At offset 500, 500 + 16
    // is over 512, so two are read.
    const uint64_t sectors = inSector + kLargeBoxHeader > kSectorSize ? 2 : 1;
    // The position and box count ride in the request's parameter and come back to OnSectors.
    scan.RequestSectors(file.startSector + position / kSectorSize, sectors, &file, PackWalk(position, boxes));
}

void BoxWalkAnalyser::OnSectors(CRawFileInfo& file, ByteSpan data, uint64_t firstSector, uint64_t,
                                uint64_t parameter, IRawScanServices& scan) {
    const uint64_t position = WalkPosition(parameter);
    const ByteSpan header = DeliveredAt(file, data, firstSector, position);
    if (header.size() < 8 || !IsTopLevelBox(header.subspan(4, 4))) return;
    uint64_t size = LoadU32BE(header, 0);
    // A size of 1 means the real size is the 64-bit value after the type.
    if (size == 1) {
        if (header.size() < kLargeBoxHeader) return;
        size = LoadU64BE(header, 8);
    }
    // Comparing against MaxFileSize() - position keeps the sum from wrapping. RequestBox only asks
    // for positions below the limit, so the subtraction cannot underflow.
    if (size < 8 || size > MaxFileSize() - position) return;
    // The file grows to the end of each accepted box, and the next box is sought right after it.
    file.size = position + size;
    RequestBox(file, position + size, WalkCount(parameter) + 1, scan);
}

}  // namespace korvix
