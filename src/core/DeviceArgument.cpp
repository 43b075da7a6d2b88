// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/DeviceArgument.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/SysBlock.h"

namespace korvix::core {

OpenedDevice OpenDeviceArgument(const std::string& argument, std::string& error) {
    OpenedDevice opened;
    constexpr std::string_view kDiskPrefix = "disk:";
    if (argument.rfind(kDiskPrefix, 0) == 0) {
        const std::string_view digits = std::string_view(argument).substr(kDiskPrefix.size());
        int index = -1;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        if (ec != std::errc() || end != digits.data() + digits.size() || index < 0) {
            error = "bad disk index in " + argument + ": expected disk:N with N from 0";
            return {};
        }
        const auto disks = ListWholeDisks();
        if (static_cast<size_t>(index) >= disks.size()) {
            error = "cannot open " + argument + ": the machine has " + std::to_string(disks.size()) + " disks";
            return {};
        }
        opened.path = disks[static_cast<size_t>(index)];
    } else {
        opened.path = argument;
    }
    opened.disk = std::make_unique<CDiskDev>(opened.path);
    if (!opened.disk->IsOpen()) {
        const int code = opened.disk->GetOpenError();
        error = "cannot open " + opened.path + ": " + (code ? std::strerror(code) : "unknown error");
        return {};
    }
    (void)opened.disk->GetSectorCount();  // reads fail until the size is known
    return opened;
}

}  // namespace korvix::core
