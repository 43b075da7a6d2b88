// SPDX-License-Identifier: GPL-3.0-or-later
// A per-user lock that says one copy of a role runs: an exclusive flock() on
// "<name>.lock" in the user's runtime folder ($XDG_RUNTIME_DIR/korvix, else
// the state folder). The kernel drops the lock when its holder ends, however
// it ends, so a crashed copy never leaves a stale lock behind.
#pragma once

#include <string>

#include "platform/UniqueFd.h"

namespace korvix::ui {

/// $XDG_RUNTIME_DIR/korvix when XDG_RUNTIME_DIR is an absolute path, else
/// the state folder.
[[nodiscard]] std::string LockFolder();

class InstanceLock {
public:
    enum class State {
        Acquired,
        HeldElsewhere,  ///< another process holds it
        Unavailable,    ///< the lock file could not be made; nothing is held
    };

    /// Tries once, without waiting. The descriptor is not inherited by
    /// child processes, so a worker never keeps the supervisor's lock.
    InstanceLock(const std::string& folder, const std::string& name);

    [[nodiscard]] State GetState() const { return m_state; }

private:
    UniqueFd m_fd;
    State m_state = State::Unavailable;
};

}  // namespace korvix::ui
