// SPDX-License-Identifier: GPL-3.0-or-later
// A named auto-reset event between processes, made of a POSIX named
// semaphore: Signal() posts, TryConsume() takes the signal and resets it.
#pragma once

#include <semaphore.h>

#include <string>

namespace korvix::ui {

class NamedEvent {
public:
    /// Opens `name` ("/..."), creating it unsignalled when missing. With
    /// `reset`, a signal left over from an earlier run is cleared.
    NamedEvent(const std::string& name, bool reset);
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    [[nodiscard]] bool Valid() const { return m_sem != nullptr; }
    void Signal();
    /// True when the event was signalled; it is unsignalled afterwards, also
    /// when it was signalled more than once (an event has no count).
    bool TryConsume();

private:
    sem_t* m_sem = nullptr;
};

}  // namespace korvix::ui
