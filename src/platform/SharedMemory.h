// SPDX-License-Identifier: GPL-3.0-or-later
// A named block of POSIX shared memory, mapped whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvix {

class SharedMemory {
public:
    /// Creates (create = true; an existing block of that name is reused) or
    /// opens the block `name` ("/..."), `size` bytes, readable and writable by
    /// this user only. Valid() tells whether it is mapped.
    SharedMemory(const std::string& name, size_t size, bool create);
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    [[nodiscard]] bool Valid() const { return m_view != nullptr; }
    [[nodiscard]] uint8_t* Data() const { return m_view; }
    [[nodiscard]] size_t Size() const { return m_size; }

private:
    std::string m_name;
    uint8_t* m_view = nullptr;
    size_t m_size = 0;
    bool m_creator = false;
};

/// A named cross-process lock (a POSIX named semaphore with one token).
class NamedMutex {
public:
    /// Creates or opens the lock `name` ("/..."); not held on return.
    NamedMutex(const std::string& name, bool create);
    ~NamedMutex();
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    [[nodiscard]] bool Valid() const { return m_sem != nullptr; }
    /// Waits at most `timeoutMs`; false on a timeout or an error.
    [[nodiscard]] bool Lock(int timeoutMs);
    void Unlock();

private:
    std::string m_name;
    void* m_sem = nullptr;  // sem_t*
    bool m_creator = false;
};

}  // namespace korvix
