// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SysBlock.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace korvix {
namespace fs = std::filesystem;
namespace {

// Kinds of whole disk in index order.
constexpr std::array<std::string_view, 7> kDiskPrefixes = {"sd", "hd", "vd", "xvd", "nvme", "mmcblk", "loop"};

// Returns the index in kDiskPrefixes of the prefix that `name` starts with, or -1 when no prefix
// fits or an excluded nvme or mmcblk name is met; ListWholeDisks sorts by that index first.
// Example: "nvme0n1" has an 'n' at position 5 and no 'c' from position 4, so it gets 4; "nvme0"
// and "nvme0c0n1" get -1.
int KindOf(const std::string& name) {
    for (size_t i = 0; i < kDiskPrefixes.size(); ++i) {
        const std::string_view prefix = kDiskPrefixes[i];
        // rfind with position 0 can only match at the start, so this is a starts-with test.
        if (name.rfind(prefix, 0) != 0) continue;
        // nvme: namespaces only (nvme0n1), not the hidden multipath paths (nvme0c0n1)
        if (prefix == "nvme" && (name.find('n', 4) == std::string::npos || name.find('c', 4) != std::string::npos))
            return -1;
        // mmcblk: not the boot and RPMB areas of an eMMC
        if (prefix == "mmcblk" && (name.find("boot") != std::string::npos || name.find("rpmb") != std::string::npos))
            return -1;
        return static_cast<int>(i);
    }
    return -1;
}

// A file that cannot be opened gives an empty string, and callers treat empty as "try the next
// source". Trailing newlines and NUL bytes are stripped, so "ATA\n" reads as "ATA".
std::string ReadSysfsText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
    return text;
}

// Unit serial number VPD page: 4 header bytes, then the serial.
std::string SerialFromVpd80(const fs::path& path) {
    // A page of four bytes or fewer is only a header and gives no serial.
    const std::string page = ReadSysfsText(path);
    if (page.size() <= 4) return {};
    return page.substr(4);
}

}  // namespace

// Errors go into `ec`, so a missing or unreadable `sysBlock` ends the loop and gives an empty list
// instead of throwing.
std::vector<std::string> ListWholeDisks(const std::string& sysBlock) {
    struct Entry {
        int kind;
        std::string name;
    };
    std::vector<Entry> disks;
    std::error_code ec;
    for (const auto& dirent : fs::directory_iterator(sysBlock, ec)) {
        const std::string name = dirent.path().filename().string();
        const int kind = KindOf(name);
        if (kind < 0) continue;
        // A loop device counts only while its backing_file attribute is non-empty.
        if (kDiskPrefixes[static_cast<size_t>(kind)] == "loop" &&
            ReadSysfsText(dirent.path() / "loop" / "backing_file").empty())
            continue;  // an unattached loop device
        disks.push_back({kind, name});
    }
    // Sorts by kind index, then by name length, then by name. Example: sdz (3 chars) comes before
    // sdaa (4 chars), and every sd* disk comes before any nvme* disk.
    std::sort(disks.begin(), disks.end(), [](const Entry& a, const Entry& b) {
        if (a.kind != b.kind) return a.kind < b.kind;
        if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
        return a.name < b.name;
    });
    std::vector<std::string> paths;
    paths.reserve(disks.size());
    for (const auto& d : disks) paths.push_back("/dev/" + d.name);
    return paths;
}

// These are substring tests in a fixed order, and the first match wins. A USB-attached disk whose
// path also holds a SCSI "/host" part is therefore reported as USB.
StorageBus BusTypeFromSysfsPath(const std::string& devicePath) {
    auto has = [&](std::string_view part) { return devicePath.find(part) != std::string::npos; };
    if (has("/usb")) return kBusUsb;
    if (has("/nvme")) return kBusNvme;
    if (has("/mmc")) return kBusSd;
    if (has("/virtio")) return kBusVirtual;
    if (has("/devices/virtual/block/loop")) return kBusFileBacked;
    if (has("/ata")) return kBusAta;
    if (has("/host")) return kBusScsi;  // SCSI and SAS hosts
    return kBusUnknown;
}

// `out` is cleared first, so a false return leaves it empty. canonical follows the class symlink
// to the device's real path under sysfs, and that is the path the bus is read from.
bool ReadSysfsIdentity(const std::string& name, RawDiskIdentity& out, const std::string& sysClassBlock) {
    out = {};
    std::error_code ec;
    fs::path dir = fs::canonical(fs::path(sysClassBlock) / name, ec);
    if (ec) return false;
    // A partition's folder lies inside its disk's folder. Example: .../block/sda/sda2 becomes
    // .../block/sda.
    if (fs::exists(dir / "partition", ec)) dir = dir.parent_path();  // a partition answers for its disk
    out.BusType = BusTypeFromSysfsPath(dir.string());
    const fs::path device = dir / "device";
    out.Vendor = ReadSysfsText(device / "vendor");
    out.Product = ReadSysfsText(device / "model");
    out.Revision = ReadSysfsText(device / "rev");
    // Each field falls back, in order, to the next attribute when the one before it is empty.
    if (out.Revision.empty()) out.Revision = ReadSysfsText(device / "firmware_rev");
    out.Serial = ReadSysfsText(device / "serial");
    if (out.Serial.empty()) out.Serial = ReadSysfsText(dir / "serial");
    if (out.Serial.empty()) out.Serial = SerialFromVpd80(device / "vpd_pg80");
    // A loop device has no model, so its backing file path stands in as the product.
    if (out.Product.empty() && out.BusType == kBusFileBacked) out.Product = ReadSysfsText(dir / "loop" / "backing_file");
    return true;
}

}  // namespace korvix
