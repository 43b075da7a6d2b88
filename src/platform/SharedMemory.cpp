// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SharedMemory.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/UniqueFd.h"

namespace korvix {

SharedMemory::SharedMemory(const std::string& name, size_t size, bool create)
    : m_name(name), m_creator(create) {
    // The descriptor closes when the constructor returns; a mapping made from it stays valid after
    // that.
    UniqueFd fd(::shm_open(name.c_str(), create ? (O_CREAT | O_RDWR) : O_RDWR, S_IRUSR | S_IWUSR));
    if (!fd.Valid()) return;
    // Only the creator sets the size; an opener takes the block as it is.
    if (create && ::ftruncate(fd.Get(), static_cast<off_t>(size)) != 0) return;
    struct stat st {};
    // A block smaller than `size` is refused rather than mapped past its end.
    if (::fstat(fd.Get(), &st) != 0 || static_cast<uint64_t>(st.st_size) < size) return;
    void* view = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0);
    if (view == MAP_FAILED) return;
    m_view = static_cast<uint8_t*>(view);
    // m_size is set only with a good mapping, so the destructor unmaps exactly what was mapped.
    m_size = size;
}

SharedMemory::~SharedMemory() {
    if (m_view) ::munmap(m_view, m_size);
    // The creator's block goes away with it, as a named object does when its
    // last handle closes; openers that still map it keep their mapping.
    if (m_creator) ::shm_unlink(m_name.c_str());
}

NamedMutex::NamedMutex(const std::string& name, bool create) : m_name(name), m_creator(create) {
    // The initial value of 1 gives one token, so one holder at a time.
    sem_t* sem = create ? ::sem_open(name.c_str(), O_CREAT, S_IRUSR | S_IWUSR, 1u) : ::sem_open(name.c_str(), 0);
    if (sem != SEM_FAILED) m_sem = sem;
}

NamedMutex::~NamedMutex() {
    if (m_sem) ::sem_close(static_cast<sem_t*>(m_sem));
    if (m_creator) ::sem_unlink(m_name.c_str());
}

bool NamedMutex::Lock(int timeoutMs) {
    if (!m_sem) return false;
    // sem_timedwait takes an absolute CLOCK_REALTIME deadline, so the timeout is added to the
    // current time.
    timespec deadline{};
    ::clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += timeoutMs / 1000;
    deadline.tv_nsec += static_cast<long>(timeoutMs % 1000) * 1000000L;
    // Carry: at 5.9 s now with a 250 ms timeout, tv_nsec reaches 1.15e9 and becomes 6.15 s.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    // After EINTR the wait resumes against the same deadline, so interruptions do not lengthen the
    // total wait.
    while (::sem_timedwait(static_cast<sem_t*>(m_sem), &deadline) != 0) {
        if (errno != EINTR) return false;
    }
    return true;
}

void NamedMutex::Unlock() {
    if (m_sem) ::sem_post(static_cast<sem_t*>(m_sem));
}

}  // namespace korvix
