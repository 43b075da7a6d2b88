// SPDX-License-Identifier: GPL-3.0-or-later
#include "recover/EncryptedExport.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/ByteReader.h"

namespace korvix {
namespace {

// A file descriptor over memory, for the stream writer.
struct MemFile {
    MemFile() { fd = ::memfd_create("efs", 0); }
    ~MemFile() { ::close(fd); }
    std::vector<uint8_t> Bytes() const {
        // Sizes the copy by seeking to the end, which also leaves the offset there; a caller that
        // reads the descriptor afterwards must rewind it first.
        std::vector<uint8_t> out(static_cast<size_t>(::lseek(fd, 0, SEEK_END)));
        EXPECT_EQ(::pread(fd, out.data(), out.size(), 0), static_cast<ssize_t>(out.size()));
        return out;
    }
    int fd;
};

TEST(EncryptedExport, HeadersHoldTheirFields) {
    // Built for 300 bytes of metadata, the header is 66 bytes, and its fields are read back
    // little-endian at fixed offsets; the value at 50 is 316, which is 300 + 16.
    const auto header = EfsStreamHeader(300);
    ASSERT_EQ(header.size(), 66u);
    EXPECT_EQ(LoadU32LE(header, 0), 0x100u);
    EXPECT_EQ(LoadU64LE(header, 4), 0x0053'0042'004F'0052ull);  // "ROBS"
    EXPECT_EQ(LoadU32LE(header, 20), 30u);
    EXPECT_EQ(LoadU32LE(header, 44), 2u);
    EXPECT_EQ(LoadU16LE(header, 48), 0x1910u);
    EXPECT_EQ(LoadU32LE(header, 50), 316u);
    const auto name = EfsDataNameHeader();
    EXPECT_EQ(LoadU32LE(name, 24), 14u);
    EXPECT_EQ(LoadU16LE(name, 28), u':');
    EXPECT_EQ(LoadU16LE(name, 40), u'A');
}

// 1000 bytes with 300 bytes of metadata: 66 + 300 + 1024 before import, and
// 66 + 300 + 42 + 512 + 1024 as the backup stream, one block of data 1000.
TEST(EncryptedExport, SmallFileWorkedExample) {
    MemFile output;
    const std::vector<uint8_t> metadata(300, 0x4D);
    ASSERT_TRUE(WriteEncryptedPrefix(output.fd, metadata));
    // 1000 bytes round up to two 512-byte sectors, 1024, so the data written after the prefix has
    // the rounded length.
    ASSERT_EQ(RoundToSector(1000), 1024u);
    const std::vector<uint8_t> data(1024, 0xEE);
    ASSERT_EQ(::write(output.fd, data.data(), data.size()), 1024);
    EXPECT_EQ(output.Bytes().size(), 66u + 300 + 1024);

    MemFile stream;
    ::lseek(output.fd, 0, SEEK_SET);
    // The writes leave the offset at the end of the output, so it is rewound before
    // WriteBackupStream gets it; the true length, 1000, is passed apart from the 1024 stored
    // bytes.
    ASSERT_TRUE(WriteBackupStream(output.fd, stream.fd, 1000, nullptr));
    const auto bytes = stream.Bytes();
    ASSERT_EQ(bytes.size(), 66u + 300 + 42 + 512 + 1024);
    // The block starts after the 66-byte header, 300 metadata bytes and a 42-byte name header; its
    // 512-byte header precedes 1024 data bytes, so +0 holds 1536 and the first data byte is at
    // +512.
    const size_t block = 66 + 300 + 42;
    EXPECT_EQ(LoadU32LE(bytes, block + 0), 1024u + 512);
    EXPECT_EQ(LoadU16LE(bytes, block + 18), 0u);
    EXPECT_EQ(LoadU32LE(bytes, block + 28), 1000u);
    EXPECT_EQ(LoadU32LE(bytes, block + 32), 1000u);
    EXPECT_EQ(LoadU32LE(bytes, block + 44), 1024u);
    EXPECT_EQ(bytes[block + 512], 0xEE);
}

TEST(EncryptedExport, LargeFileGivesFourBlocks) {
    MemFile output;
    ASSERT_TRUE(WriteEncryptedPrefix(output.fd, std::vector<uint8_t>(16, 1)));
    // 200000 bytes need 391 sectors, and 391 * 512 = 200192.
    const uint64_t rounded = RoundToSector(200000);
    ASSERT_EQ(rounded, 200192u);
    const std::vector<uint8_t> data(rounded, 7);
    ASSERT_EQ(::write(output.fd, data.data(), data.size()), static_cast<ssize_t>(rounded));
    MemFile stream;
    ::lseek(output.fd, 0, SEEK_SET);
    ASSERT_TRUE(WriteBackupStream(output.fd, stream.fd, 200000, nullptr));
    const auto bytes = stream.Bytes();
    size_t pos = 66 + 16 + 42;
    // After three full blocks, 200192 - 196608 = 3584 stored bytes remain, and 200000 - 196608 =
    // 3392 of them are file data.
    const uint32_t pieces[] = {65536, 65536, 65536, 3584};
    const uint32_t lengths[] = {65536, 65536, 65536, 3392};
    // Each block's index at +18 counts from 0, the next block starts 512 + piece bytes later, and
    // the last block ends exactly at the end of the stream.
    for (uint16_t i = 0; i < 4; ++i) {
        EXPECT_EQ(LoadU16LE(bytes, pos + 18), i);
        EXPECT_EQ(LoadU32LE(bytes, pos + 44), pieces[i]);
        EXPECT_EQ(LoadU32LE(bytes, pos + 28), lengths[i]);
        pos += 512 + pieces[i];
    }
    EXPECT_EQ(pos, bytes.size());
}

}  // namespace
}  // namespace korvix
