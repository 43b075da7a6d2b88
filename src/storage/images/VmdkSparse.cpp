// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/images/VmdkSparse.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/ByteReader.h"

namespace korvix {
namespace {

// Header offsets, sizes and the capacity are all counted in these 512-byte sectors.
constexpr uint64_t kSector = 512;
constexpr uint64_t kGdAtEnd = UINT64_MAX;  // stream-optimized: the real header is the footer
// Header flag meaning grains are stored compressed, each behind a marker.
constexpr uint32_t kFlagCompressed = 1u << 16;

struct SparseHeader {
    uint32_t flags = 0;
    uint64_t capacity = 0;
    uint64_t grainSize = 0;
    uint64_t descriptorOffset = 0;
    uint64_t descriptorSize = 0;
    uint32_t gtesPerGt = 0;
    uint64_t gdOffset = 0;
};

// Reads little-endian fields from byte 8 in header order. It returns false without the magic or
// with under one sector of bytes; otherwise the result is the cursor's Ok().
bool ParseHeader(ByteSpan bytes, SparseHeader& out) {
    if (bytes.size() < kSector || std::memcmp(bytes.data(), "KDMV", 4) != 0) return false;
    ByteCursor c(bytes, 8);
    out.flags = c.U32LE();
    out.capacity = c.U64LE();
    out.grainSize = c.U64LE();
    out.descriptorOffset = c.U64LE();
    out.descriptorSize = c.U64LE();
    out.gtesPerGt = c.U32LE();
    c.Skip(8);  // redundant grain directory
    out.gdOffset = c.U64LE();
    return c.Ok();
}

// Byte end of `sectors` sectors from sector `first`; UINT64_MAX on overflow.
uint64_t EndOf(uint64_t first, uint64_t sectors) {
    // Both products and the sum are checked, so large header values saturate instead of wrapping.
    // For example, EndOf(3, 2) is 1536 + 1024 = 2560.
    if (first > UINT64_MAX / kSector || sectors > UINT64_MAX / kSector) return UINT64_MAX;
    const uint64_t a = first * kSector;
    const uint64_t b = sectors * kSector;
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// A reach of UINT64_MAX, which comes from saturation, reads as lying past any end.
std::string Truncated(uint64_t fileBytes, std::string_view what, uint64_t reach) {
    return "truncated: " + std::to_string(fileBytes) + " bytes, its " + std::string(what) +
           (reach == UINT64_MAX ? std::string(" lie past any end") : " reach byte " + std::to_string(reach));
}

}  // namespace

// Checks the header, footer, descriptor, grain directory, tables and grains in that order against
// fileBytes. "" means no truncation was seen, or the file is not a KDMV extent, or a read failed,
// or the header is left for the library to reject.
std::string CheckVmdkSparseExtent(const VmdkReadFn& read, uint64_t fileBytes) {
    std::array<uint8_t, kSector> bytes{};
    if (fileBytes < 4 || !read(0, bytes.data(), std::min<uint64_t>(fileBytes, kSector))) return "";
    if (std::memcmp(bytes.data(), "KDMV", 4) != 0) return "";
    // Carries the magic but is shorter than one whole header sector.
    if (fileBytes < kSector) return Truncated(fileBytes, "header", kSector);
    SparseHeader header;
    if (!ParseHeader(ByteSpan(bytes.data(), bytes.size()), header)) return "";
    if (header.gdOffset == kGdAtEnd) {
        // The footer (a copy of the header with the directory's place) sits
        // before the end-of-stream marker.
        if (fileBytes < 3 * kSector || !read(fileBytes - 2 * kSector, bytes.data(), kSector) ||
            !ParseHeader(ByteSpan(bytes.data(), bytes.size()), header) || header.gdOffset == kGdAtEnd)
            return "truncated: " + std::to_string(fileBytes) + " bytes, its footer is missing";
    }
    if (const uint64_t end = EndOf(header.descriptorOffset, header.descriptorSize); end > fileBytes)
        return Truncated(fileBytes, "descriptor", end);
    // Sectors covered by one grain table; the division below catches overflow. With grainSize 128
    // and 512 entries this is 65536, so a capacity of 2097152 sectors needs 32 tables and 128
    // directory bytes.
    const uint64_t perTable = header.grainSize * header.gtesPerGt;
    if (header.grainSize == 0 || header.gtesPerGt == 0 || perTable / header.gtesPerGt != header.grainSize)
        return "";  // a header the library refuses with its own reason
    const uint64_t tables = header.capacity / perTable + (header.capacity % perTable != 0);
    // A directory of 4-byte entries bigger than the file cannot be in it.
    if (tables > fileBytes / 4) return Truncated(fileBytes, "grain directory", UINT64_MAX);
    const uint64_t gdBytes = tables * 4;
    const uint64_t gdStart = EndOf(header.gdOffset, 0);
    // Compares remaining room instead of adding, so the test itself cannot overflow.
    if (gdStart > fileBytes || gdBytes > fileBytes - gdStart)
        return Truncated(fileBytes, "grain directory", gdStart > UINT64_MAX - gdBytes ? UINT64_MAX : gdStart + gdBytes);
    std::vector<uint8_t> directory(static_cast<size_t>(gdBytes));
    if (!read(gdStart, directory.data(), directory.size())) return "";
    // Each table holds gtesPerGt 4-byte entries; one buffer is reused for every table.
    const uint64_t gtBytes = static_cast<uint64_t>(header.gtesPerGt) * 4;
    if (gtBytes > fileBytes) return Truncated(fileBytes, "grain tables", UINT64_MAX);
    std::vector<uint8_t> table(static_cast<size_t>(gtBytes));
    const bool compressed = (header.flags & kFlagCompressed) != 0;
    // Total grains, rounded up; the last table may use fewer than gtesPerGt entries. A capacity of
    // 1000 sectors with grainSize 128 gives 8 grains.
    uint64_t grainsLeft = header.capacity / header.grainSize + (header.capacity % header.grainSize != 0);
    uint64_t reach = 0;
    // Once any table lies past the end, the label stays "grain tables" even if a grain reaches
    // further.
    const char* what = "grains";
    for (uint64_t t = 0; t < tables; ++t) {
        // Each directory entry is the sector number of a grain table.
        const uint64_t gt = LoadU32LE(ByteSpan(directory.data(), directory.size()), static_cast<size_t>(t * 4));
        const uint64_t inTable = std::min<uint64_t>(grainsLeft, header.gtesPerGt);
        grainsLeft -= inTable;
        if (gt == 0) continue;  // no table: the whole stretch is sparse
        const uint64_t gtEnd = gt * kSector + gtBytes;  // gt < 2^32: no overflow
        if (gtEnd > fileBytes) {
            reach = std::max(reach, gtEnd);
            what = "grain tables";
            continue;
        }
        if (!read(gt * kSector, table.data(), table.size())) return "";
        const ByteSpan entries(table.data(), table.size());
        for (uint64_t g = 0; g < inTable; ++g) {
            const uint64_t grain = LoadU32LE(entries, static_cast<size_t>(g * 4));
            if (grain <= 1) continue;  // sparse, or a grain of zeros
            // A compressed grain's length is in its own marker: at least that
            // marker must be there.
            const uint64_t end = compressed ? grain * kSector + 12 : EndOf(grain, header.grainSize);
            // Only the furthest reach is kept, so the reason reports how long the file would have
            // to be.
            reach = std::max(reach, end);
        }
    }
    // Reports truncation only after every table has been scanned, naming the furthest byte any
    // part needs.
    return reach > fileBytes ? Truncated(fileBytes, what, reach) : "";
}

}  // namespace korvix
