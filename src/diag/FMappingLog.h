// SPDX-License-Identifier: GPL-3.0-or-later
// Log sink over a block of shared memory that a second process (the
// supervisor) drains into its own log file.
//
// Block layout, 0x20000 bytes:
//   offset 0, 4 bytes: count of pending log bytes (unsigned, little-endian)
//   offset 4: the pending text, lines as written, each ending "\r\n"
// Writers and the reader take a named cross-process lock, waiting at most 1000 ms.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "diag/ILog.h"
#include "platform/SharedMemory.h"

namespace korvix {

class CFMappingLog final : public ILog {
public:
    static constexpr size_t kBlockSize = 0x20000;
    static constexpr int kLockTimeoutMs = 1000;

    /// The block's name for this user ("/KPR{...}-<uid>").
    [[nodiscard]] static std::string DefaultBlockName();
    /// The lock's name for this user.
    [[nodiscard]] static std::string DefaultMutexName();

    /// The creator (the supervisor) creates the block and empties it; every
    /// other process opens the existing one. A failed mapping leaves a sink
    /// whose writes all fail.
    explicit CFMappingLog(bool creator, const std::string& blockName = DefaultBlockName(),
                          const std::string& mutexName = DefaultMutexName());

    /// Nothing to open: the block is the destination.
    bool OpenW(const wchar_t*) override { return true; }
    bool OpenA(const char*) override { return true; }
    /// False without a mapping, on a lock timeout, or when the line does not
    /// fit in the block; the line is then dropped and the count unchanged.
    bool Write(const void* bytes, size_t length) override;

    /// Writes the pending bytes to `fd` and empties the block. False for an
    /// invalid descriptor, without a mapping, on a lock timeout, or when not
    /// all bytes were written.
    bool SaveAsFile(int fd);
    /// The pending byte count (0 without a mapping).
    [[nodiscard]] uint32_t GetPendingBytes() const;

private:
    std::unique_ptr<SharedMemory> m_block;
    std::unique_ptr<NamedMutex> m_mutex;
};

}  // namespace korvix
