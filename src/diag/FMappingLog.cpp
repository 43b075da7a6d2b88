// SPDX-License-Identifier: GPL-3.0-or-later
#include "diag/FMappingLog.h"

#include <unistd.h>

#include <cstring>

#include "platform/ByteReader.h"
#include "platform/PosixIo.h"

namespace korvix {
namespace {

// Writes the count little-endian, byte by byte, so it matches the LoadU32LE read in LoadCount
// whatever the host's byte order.
void StoreCount(uint8_t* block, uint32_t count) {
    block[0] = static_cast<uint8_t>(count);
    block[1] = static_cast<uint8_t>(count >> 8);
    block[2] = static_cast<uint8_t>(count >> 16);
    block[3] = static_cast<uint8_t>(count >> 24);
}

uint32_t LoadCount(const uint8_t* block) { return LoadU32LE(ByteSpan(block, 4), 0); }

}  // namespace

// Named objects are per user: /dev/shm is shared by every user of the machine.
std::string CFMappingLog::DefaultBlockName() {
    return "/KPR{6A953C86-C2A8-477e-A877-EE93FFD91009}-" + std::to_string(::getuid());
}

std::string CFMappingLog::DefaultMutexName() {
    return "/KPR_MUTEX{8B3A567E-D9F7-4737-AF8A-785FD36EC8AB}-" + std::to_string(::getuid());
}

CFMappingLog::CFMappingLog(bool creator, const std::string& blockName, const std::string& mutexName)
    : m_block(std::make_unique<SharedMemory>(blockName, kBlockSize, creator)),
      m_mutex(std::make_unique<NamedMutex>(mutexName, creator)) {
    // Only the creator zeroes the count. An opener keeps whatever text is already pending, and a
    // failed mapping is never touched.
    if (creator && m_block->Valid()) StoreCount(m_block->Data(), 0);
}

bool CFMappingLog::Write(const void* bytes, size_t length) {
    if (!m_block->Valid()) return false;
    if (!m_mutex->Lock(kLockTimeoutMs)) return false;
    uint8_t* block = m_block->Data();
    // The count is read and stored under the lock, so an append by another process in between
    // cannot be lost.
    const uint32_t count = LoadCount(block);
    // New bytes go at offset 4 + count. For example, count 100 and length 30 copy to offsets
    // 104..133 and store 130. The test subtracts instead of adding count and length, so a huge
    // length cannot wrap the sum.
    const bool fits = count <= kBlockSize && length <= kBlockSize - 4 - count;
    if (fits) {
        std::memcpy(block + 4 + count, bytes, length);
        StoreCount(block, count + static_cast<uint32_t>(length));
    }
    m_mutex->Unlock();
    return fits;
}

bool CFMappingLog::SaveAsFile(int fd) {
    if (fd < 0 || !m_block->Valid()) return false;
    if (!m_mutex->Lock(kLockTimeoutMs)) return false;
    uint8_t* block = m_block->Data();
    uint32_t count = LoadCount(block);
    if (count > kBlockSize - 4) count = kBlockSize - 4;  // a damaged count never reads past the block
    const bool ok = WriteAll(fd, block + 4, count);
    // The block is emptied even when WriteAll fails, so bytes that did not reach the file are not
    // offered again.
    StoreCount(block, 0);
    m_mutex->Unlock();
    return ok;
}

uint32_t CFMappingLog::GetPendingBytes() const {
    return m_block->Valid() ? LoadCount(m_block->Data()) : 0;
}

}  // namespace korvix
