// SPDX-License-Identifier: GPL-3.0-or-later
// Every content checker over the same untrusted bytes: each must stay inside
// the buffer and end, whatever the bytes claim (lengths, offsets, chains).
#include <cstdint>
#include <cstring>
#include <memory>

#include "recover/ContentCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvix;
    // Copied to a buffer of its exact size so that AddressSanitizer sees any
    // read past it.
    auto bytes = std::make_unique<uint8_t[]>(size);
    if (size) std::memcpy(bytes.get(), data, size);
    const ByteSpan b(bytes.get(), size);
    for (ContentChecker check : {CheckJpeg, CheckPng, CheckGif, CheckZip, CheckPdf, CheckMp3, CheckOle}) (void)check(b);
    (void)CheckContent("", b);
    return 0;
}
