// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/DeviceArgument.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/SysBlock.h"
#include "storage/RescueMap.h"
#include "storage/images/ImageDev.h"

namespace korvix::core {

OpenedDevice OpenDeviceArgument(const std::string& argument, std::string& error, uint32_t sectorSize,
                                const std::string& mapPath) {
    OpenedDevice opened;
    constexpr std::string_view kDiskPrefix = "disk:";
    // rfind at position 0 matches the prefix only at the very start, as in "disk:2".
    if (argument.rfind(kDiskPrefix, 0) == 0) {
        const std::string_view digits = std::string_view(argument).substr(kDiskPrefix.size());
        int index = -1;
        // from_chars must use up every character: "disk:2x" stops at 'x' and an empty "disk:"
        // gives an error code, so both are refused. "disk:-1" parses, and the index < 0 test
        // refuses it.
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        if (ec != std::errc() || end != digits.data() + digits.size() || index < 0) {
            error = "bad disk index in " + argument + ": expected disk:N with N from 0";
            return {};
        }
        const auto disks = ListWholeDisks();
        // The index counts into ListWholeDisks, so on a machine with 2 disks "disk:2" is refused.
        if (static_cast<size_t>(index) >= disks.size()) {
            error = "cannot open " + argument + ": the machine has " + std::to_string(disks.size()) + " disks";
            return {};
        }
        opened.path = disks[static_cast<size_t>(index)];
    } else {
        opened.path = argument;
    }
    // A FIFO or a character device would block the read or answer anything.
    struct stat st {};
    // stat follows a symbolic link, so the type test below applies to the link's target.
    if (::stat(opened.path.c_str(), &st) != 0) {
        error = "cannot open " + opened.path + ": " + std::strerror(errno);
        return {};
    }
    // Only regular files and block devices pass; anything else is refused before it is opened.
    if (!S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode)) {
        error = "cannot open " + opened.path + ": not a disk, a partition or a disk image file";
        return {};
    }
    // An image format is told by its content; anything else is read raw.
    std::string imageError;
    opened.disk = OpenDiskOrImage(opened.path, imageError);
    if (!opened.disk) {
        error = "cannot open " + opened.path + ": " + imageError;
        return {};
    }
    // The device object can exist without being open; an error code of 0 is reported as "unknown
    // error".
    if (!opened.disk->IsOpen()) {
        const int code = opened.disk->GetOpenError();
        error = "cannot open " + opened.path + ": " + (code ? std::strerror(code) : "unknown error");
        return {};
    }
    const uint64_t sectors = opened.disk->GetSectorCount();
    // A regular file with some bytes but fewer than one sector is reported as too small; an empty
    // file or a zero-sector block device is reported as empty.
    if (sectors == 0) {
        error = opened.path + (S_ISREG(st.st_mode) && st.st_size > 0 ? " is smaller than one 512-byte sector"
                                                                       : " is empty");
        return {};
    }
    // Sectors the imaging tool never read hold filler, not data: the map
    // makes them read as failed.
    std::string map = mapPath;
    // A map beside the device is searched for only when none was named and the device is an image
    // file, so a block device never picks one up this way.
    const bool beside = map.empty() && opened.disk->IsImageFile();
    if (beside) map = FindRescueMapBeside(opened.path);
    if (!map.empty()) {
        auto rescueMap = std::make_shared<RescueMap>();
        std::string why;
        // A map that does not load ends the whole open; `why` carries the map's own message.
        if (!RescueMap::Load(map, *rescueMap, why)) {
            error = "cannot use the rescue map " + why;
            return {};
        }
        opened.disk->SetRescueMap(std::move(rescueMap));
        opened.mapPath = map;
        opened.mapFoundBeside = beside;
    }
    // The size asked for wins when IsTableSectorSize accepts it. Otherwise the device's logical
    // size is used if accepted. Failing both, tableSectorSize stays 0.
    uint32_t logical = 0;
    uint32_t physical = 0;
    if (IsTableSectorSize(sectorSize))
        opened.tableSectorSize = sectorSize;
    else if (opened.disk->GetSectorSizes(logical, physical) && IsTableSectorSize(logical))
        opened.tableSectorSize = logical;
    return opened;
}

}  // namespace korvix::core
