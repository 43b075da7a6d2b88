// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/PrivHead.h"

#include <algorithm>
#include <array>

namespace korvix {
namespace {

// Text of a zero-padded field, up to its first zero and at most `room` bytes.
std::string FieldText(ByteSpan sector, size_t offset, size_t size, size_t room) {
    // A field that does not fit inside the sector yields empty text instead of a read past its
    // end.
    if (!InRange(sector.size(), offset, size)) return {};
    // Only the first `room` bytes are looked at, so a 32-byte field with room 31 gives at most 31
    // characters; with no zero byte the text runs to that limit.
    const ByteSpan field = sector.subspan(offset, std::min(size, room));
    return std::string(field.begin(), std::find(field.begin(), field.end(), uint8_t{0}));
}

}  // namespace

bool ParsePrivHead(ByteSpan sector, PrivHead& out) {
    if (sector.size() < kSectorSize) return false;
    if (LoadU32LE(sector, 0) != 0x56495250 || LoadU32LE(sector, 4) != 0x44414548) return false;  // "PRIVHEAD"
    out.diskId = FieldText(sector, 48, 64, 64);
    out.diskGroupName = FieldText(sector, 240, 32, 31);
    out.logicalDiskStart = LoadU64BE(sector, 283);
    out.logicalDiskSize = LoadU64BE(sector, 291);
    out.configStart = LoadU64BE(sector, 299);
    out.configSize = LoadU64BE(sector, 307);
    return true;
}

bool FindPrivHead(IStorageDev& disk, PrivHead& out, uint32_t lbaSize) {
    const uint64_t sectors = disk.GetSectorCount();
    std::array<uint8_t, kSectorSize> buf{};
    // 512 is tried before 4096; a nonzero `lbaSize` keeps only the matching size, and any other
    // value tries neither, so the search returns false.
    for (uint32_t size : {uint32_t{512}, uint32_t{4096}}) {
        if (lbaSize != 0 && size != lbaSize) continue;
        const uint64_t perLba = size / kSectorSize;
        const uint64_t lbas = sectors / perLba;
        for (uint64_t at : {lbas - 1, uint64_t{6}, uint64_t{2081}}) {
            // `lbas == 0` discards the wrapped value of lbas - 1, and `at >= lbas` skips places
            // past a small disk's end, e.g. LBA 2081 on a 2000-LBA disk.
            if (lbas == 0 || at >= lbas) continue;
            // Only one device sector at at * perLba is read; with 4096-byte LBAs, LBA 6 starts at
            // device sector 48.
            if (disk.ReadSectors(buf.data(), at * perLba, 1) && ParsePrivHead(buf, out)) {
                out.lbaSize = size;
                return true;
            }
        }
    }
    return false;
}

uint64_t DiskLbasToSectors(uint64_t lbas, uint32_t lbaSize) {
    // Sizes of 512 or less, 0 included, count one device sector per LBA; 4096 gives 8, so 100 LBAs
    // become 800 sectors.
    const uint64_t perLba = lbaSize > kSectorSize ? lbaSize / kSectorSize : 1;
    return lbas > UINT64_MAX / perLba ? UINT64_MAX : lbas * perLba;
}

PrivHead InDeviceSectors(const PrivHead& head) {
    PrivHead out = head;
    out.logicalDiskStart = DiskLbasToSectors(head.logicalDiskStart, head.lbaSize);
    out.logicalDiskSize = DiskLbasToSectors(head.logicalDiskSize, head.lbaSize);
    out.configStart = DiskLbasToSectors(head.configStart, head.lbaSize);
    out.configSize = DiskLbasToSectors(head.configSize, head.lbaSize);
    // Marked as 512-byte units so that converting the result again leaves it unchanged.
    out.lbaSize = kSectorSize;
    return out;
}

// Only ASCII A to Z are folded; any other byte must match exactly.
bool SameDiskId(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

}  // namespace korvix
