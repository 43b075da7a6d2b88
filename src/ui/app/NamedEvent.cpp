// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/app/NamedEvent.h"

#include <fcntl.h>

#include <cerrno>

namespace korvix::ui {

NamedEvent::NamedEvent(const std::string& name, bool reset) {
    // Initial value 0: a newly created semaphore starts unsignalled, and an existing one keeps its
    // count.
    sem_t* sem = ::sem_open(name.c_str(), O_CREAT, 0600, 0u);
    if (sem == SEM_FAILED) return;
    m_sem = sem;
    if (reset) TryConsume();
}

NamedEvent::~NamedEvent() {
    if (m_sem) ::sem_close(m_sem);
}

void NamedEvent::Signal() {
    if (m_sem) ::sem_post(m_sem);
}

// Drains the count to zero, one sem_trywait per post. Three posts still give a single true, and
// the next call gives false.
bool NamedEvent::TryConsume() {
    if (!m_sem) return false;
    bool signalled = false;
    for (;;) {
        if (::sem_trywait(m_sem) == 0) {
            signalled = true;
            continue;
        }
        if (errno == EINTR) continue;
        return signalled;
    }
}

}  // namespace korvix::ui
