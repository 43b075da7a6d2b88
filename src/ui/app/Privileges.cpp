// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/app/Privileges.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/SysBlock.h"
#include "platform/UniqueFd.h"

namespace korvix::ui {

bool HasRawDiskAccess() {
    if (::geteuid() == 0) return true;
    const std::vector<std::string> disks = ListWholeDisks();
    if (disks.empty()) return false;
    for (const std::string& disk : disks) {
        // Opened read-only and closed at once: nothing is read or written.
        UniqueFd fd(::open(disk.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (!fd.Valid()) return false;
    }
    return true;
}

}  // namespace korvix::ui
