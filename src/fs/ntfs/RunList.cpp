// SPDX-License-Identifier: GPL-3.0-or-later
#include "fs/ntfs/RunList.h"

namespace korvix {

// Only the headers are walked. The low nibble is the size of the length field and the high nibble
// the size of the offset field. After each pair the next header byte must still lie inside
// `bytes`. Running off the end without meeting a 0 header fails.
bool IsValidRunList(ByteSpan bytes) {
    size_t pos = 0;
    while (pos < bytes.size()) {
        const uint8_t header = bytes[pos];
        if (header == 0) return true;
        const size_t lengthSize = header & 0x0F, offsetSize = header >> 4;
        if (lengthSize > 4 || offsetSize > 4) return false;
        pos += 1 + lengthSize + offsetSize;
        // This check lets DecodeRunList read every field and the next header without bounds
        // checks.
        if (pos >= bytes.size()) return false;
    }
    return false;
}

// Each offset is a signed delta from the previous run's LCN, and a pair with no offset field is
// sparse. For example, 0x21 0x10 0x00 0x01 gives 16 clusters at LCN 256, and a following 0x11 0x08
// 0xF0 gives 8 clusters at LCN 240 (delta -16).
bool DecodeRunList(ByteSpan bytes, uint64_t firstVcn, std::vector<NTFSRun>& out) {
    if (!IsValidRunList(bytes)) return false;
    // Unsigned arithmetic: damaged lists may wrap, which must not be undefined.
    uint64_t lcn = 0, vcn = firstVcn;
    size_t pos = 0;
    while (bytes[pos] != 0) {
        const size_t lengthSize = bytes[pos] & 0x0F, offsetSize = bytes[pos] >> 4;
        ++pos;
        uint64_t length = 0;
        for (size_t i = 0; i < lengthSize; ++i) length |= uint64_t{bytes[pos + i]} << (8 * i);
        pos += lengthSize;
        // The VCN advances by the length for sparse runs too, so later runs keep their place.
        NTFSRun run{NTFSRun::kSparse, vcn, length};
        if (offsetSize > 0) {
            uint64_t offset = 0;
            for (size_t i = 0; i < offsetSize; ++i) offset |= uint64_t{bytes[pos + i]} << (8 * i);
            // The offset field is at most 4 bytes, so the shift here is at most 32 and stays
            // defined.
            if (bytes[pos + offsetSize - 1] & 0x80) offset |= ~uint64_t{0} << (8 * offsetSize);  // sign-extend
            lcn += offset;
            run.lcn = static_cast<int64_t>(lcn);
        }
        pos += offsetSize;
        vcn += length;
        out.push_back(run);
    }
    return true;
}

uint64_t SumRunLengths(const std::vector<NTFSRun>& runs) {
    uint64_t sum = 0;
    for (const NTFSRun& r : runs) sum += r.length;
    return sum;
}

// The runs are searched in order and the first run covering `vcn` wins. Testing vcn - r.vcn <
// length avoids adding r.vcn + length.
int64_t VcnToLcn(const std::vector<NTFSRun>& runs, uint64_t vcn) {
    for (const NTFSRun& r : runs) {
        if (vcn >= r.vcn && vcn - r.vcn < r.length) {
            if (r.lcn < 0) return -1;
            return static_cast<int64_t>(static_cast<uint64_t>(r.lcn) + (vcn - r.vcn));
        }
    }
    return -1;
}

// Sparse runs are skipped because they hold no LCNs. A negative `lcn` never matches anything.
int64_t LcnToVcn(const std::vector<NTFSRun>& runs, int64_t lcn) {
    if (lcn < 0) return -1;
    for (const NTFSRun& r : runs) {
        if (r.lcn >= 0 && lcn >= r.lcn && static_cast<uint64_t>(lcn - r.lcn) < r.length)
            return static_cast<int64_t>(r.vcn + static_cast<uint64_t>(lcn - r.lcn));
    }
    return -1;
}

}  // namespace korvix
