// SPDX-License-Identifier: GPL-3.0-or-later
#include "recover/EncryptedExport.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "diag/Log.h"
#include "platform/ByteReader.h"
#include "platform/PosixIo.h"

namespace korvix {
namespace {

// Stores `v` little-endian at byte `off`; the caller must have sized `b` so that `off + 4` fits.
void Put32(std::vector<uint8_t>& b, size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(std::vector<uint8_t>& b, size_t off, uint16_t v) {
    b[off] = static_cast<uint8_t>(v);
    b[off + 1] = static_cast<uint8_t>(v >> 8);
}
// Writes each ASCII character as one 16-bit little-endian unit, with no terminator, so "NTFS"
// fills 8 bytes from `off`.
void PutText16(std::vector<uint8_t>& b, size_t off, const char* ascii) {
    for (size_t i = 0; ascii[i]; ++i) Put16(b, off + 2 * i, static_cast<uint16_t>(ascii[i]));
}

}  // namespace

// The header starts zero-filled and its fields are set at fixed offsets. Offset 50 holds
// `metadataLength + 16`, which WriteBackupStream reads back, subtracting 16, to learn how many
// metadata bytes follow.
std::vector<uint8_t> EfsStreamHeader(uint32_t metadataLength) {
    std::vector<uint8_t> h(kEfsStreamHeaderSize, 0);
    Put32(h, 0, 0x100);
    PutText16(h, 4, "ROBS");
    Put32(h, 20, 30);
    PutText16(h, 24, "NTFS");
    Put32(h, 44, 2);
    Put16(h, 48, 0x1910);
    Put32(h, 50, metadataLength + 16);
    PutText16(h, 54, "GURE");
    return h;
}

std::vector<uint8_t> EfsDataNameHeader() {
    std::vector<uint8_t> h(kEfsDataNameHeaderSize, 0);
    Put32(h, 0, 42);
    PutText16(h, 4, "NTFS");
    Put32(h, 24, 14);
    PutText16(h, 28, "::$DATA");
    return h;
}

// Offset 0 holds the piece length plus this 512-byte header. `dataLength` counts the file bytes in
// the piece and is written at both 28 and 32, while `pieceLength` also counts the sector padding.
// For a 1000-byte file the piece is 1024 bytes, so offset 0 holds 1536.
std::vector<uint8_t> EfsBlockHeader(uint16_t blockNumber, uint32_t dataLength, uint32_t pieceLength) {
    std::vector<uint8_t> h(kEfsBlockHeaderSize, 0);
    Put32(h, 0, pieceLength + 512);
    PutText16(h, 4, "GURE");
    Put16(h, 18, blockNumber);
    Put32(h, 24, 496);
    Put32(h, 28, dataLength);
    Put32(h, 32, dataLength);
    Put32(h, 36, 0x10100000);
    Put32(h, 40, 0x0001010B);
    Put32(h, 44, pieceLength);
    return h;
}

// The `&&` stops at the first failed write, so the metadata is never written after a failed
// header.
bool WriteEncryptedPrefix(int fd, std::span<const uint8_t> metadata) {
    const std::vector<uint8_t> header = EfsStreamHeader(static_cast<uint32_t>(metadata.size()));
    return WriteAll(fd, header.data(), header.size()) && WriteAll(fd, metadata.data(), metadata.size());
}

bool WriteBackupStream(int inFd, int outFd, uint64_t fileSize, IFileRecoverCallback* callback) {
    std::vector<uint8_t> header(kEfsStreamHeaderSize);
    if (ReadUpTo(inFd, header.data(), header.size()) != static_cast<ssize_t>(header.size())) return false;
    const uint32_t declared = LoadU32LE(header, 50);
    // A value below 16 cannot come from EfsStreamHeader and would make the metadata size wrap
    // around.
    if (declared < 16) return false;
    std::vector<uint8_t> metadata(declared - 16);
    if (ReadUpTo(inFd, metadata.data(), metadata.size()) != static_cast<ssize_t>(metadata.size())) return false;
    const std::vector<uint8_t> name = EfsDataNameHeader();
    if (!WriteAll(outFd, header.data(), header.size()) || !WriteAll(outFd, metadata.data(), metadata.size()) ||
        !WriteAll(outFd, name.data(), name.size()))
        return false;

    std::vector<uint8_t> piece(kEfsBlockData);
    uint64_t remaining = fileSize;
    uint16_t block = 0;
    // Each pass copies up to 64 KiB of rounded raw data as one block. For a 70000-byte file whose
    // input holds 70144 bytes, block 0 has piece 65536 and data 65536, and block 1 has piece 4608
    // and data 4464.
    for (;;) {
        const ssize_t n = ReadUpTo(inFd, piece.data(), piece.size());
        if (n < 0) return false;
        if (n == 0) break;
        const auto length = static_cast<uint32_t>(n);
        const auto dataLength = static_cast<uint32_t>(std::min<uint64_t>(remaining, length));
        const std::vector<uint8_t> blockHeader = EfsBlockHeader(block++, dataLength, length);
        if (!WriteAll(outFd, blockHeader.data(), blockHeader.size()) || !WriteAll(outFd, piece.data(), length))
            return false;
        remaining -= std::min<uint64_t>(remaining, length);
        // Cancel is checked only after a whole block is written, so a cancelled output ends on a
        // block boundary.
        if (callback && callback->QueryCancel() == kCallbackCancel) return false;
        // A piece shorter than 64 KiB is taken as the end of the input. A last piece of exactly 64
        // KiB ends instead on the next read returning 0.
        if (length < kEfsBlockData) break;
    }
    return true;
}

// Both size and callback are ignored, and the answer is always false, so callers keep the prefixed
// raw output.
bool ImportEncryptedFile(const std::string& outputPath, uint64_t /*fileSize*/, IFileRecoverCallback* /*callback*/) {
    LogInfoA("encrypted-file import is not available on this system; %s keeps the raw encrypted stream",
             outputPath.c_str());
    return false;
}

}  // namespace korvix
