// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/VolumeEnumeration.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "layout/DynamicDiskDatabase.h"
#include "layout/FileSystemProbe.h"
#include "layout/PartitionTableAnalyze.h"
#include "platform/SysBlock.h"
#include "storage/VolumeDevice.h"

namespace korvix {
namespace {

namespace fs = std::filesystem;

// Finds the disks to show and the volumes on them. EnumerateDisks opens at most 32 whole disks
// that report fixed or removable media. EnumerateVolumes then makes one entry per partition record
// of each disk, builds dynamic volumes across all disks, adds floppy drives, and rotates the list
// so that a mounted volume comes first. Mount points come from matching a partition's start in
// sysfs to a device in /proc/self/mountinfo. Descriptions come from each disk's vendor, product
// and bus.
constexpr size_t kMaxDescriptionPiece = 49;

// Each vendor, product and bus text is cut to 49 characters.
std::string Piece(const std::string& text) { return text.substr(0, kMaxDescriptionPiece); }

std::string ReadFirstLine(const fs::path& path) {
    // A file that cannot be opened gives "".
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The mount point of the block device major:minor, or "".
std::string MountPointOf(const std::string& majorMinor) {
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, devno, root, mountPoint;
        // The first five mountinfo fields are mount id, parent id, major:minor, root and mount
        // point; the first line whose device matches wins.
        fields >> id >> parent >> devno >> root >> mountPoint;
        if (devno == majorMinor) return mountPoint;
    }
    return {};
}

struct DiskInfo {
    std::string vendor;
    std::string product;
    std::string busName;
    uint32_t bus = 0;
};

DiskInfo InfoOf(CDiskDev& disk) {
    DiskDeviceInfo info;
    (void)disk.QueryDeviceInfo(info);
    std::string vendor = info.VendorId;
    if (!vendor.empty() && vendor[0] == '(') vendor.clear();  // "(Standard disk drives)" says nothing
    // The QueryDeviceInfo result is not checked; whatever info holds is cut by Piece.
    return {Piece(vendor), Piece(info.ProductId), Piece(info.BusTypeName), info.BusType};
}

std::string DescribeDynamic(const std::vector<DiskExtent>& extents) {
    std::string text;
    for (const DiskExtent& extent : extents) {
        auto* disk = dynamic_cast<CDiskDev*>(extent.disk);
        if (!disk) continue;
        const DiskInfo info = InfoOf(*disk);
        // Each disk gives "vendor  product" with two spaces, or only the product, plus the bus
        // name for SCSI, and always ends in ';'.
        text += info.vendor.empty() ? info.product : info.vendor + "  " + info.product;
        if (info.bus == kBusScsi) text += " " + info.busName;
        text += ";";
    }
    // The trailing ';' is removed only when the text is longer than 2 characters, so a lone "X;"
    // keeps it.
    if (text.size() > 2 && text.back() == ';') text.pop_back();
    return text;
}

}  // namespace

std::string DescribeDisk(CDiskDev& disk) {
    const DiskInfo info = InfoOf(disk);
    // ATA disks leave out the bus name; e.g. vendor V, product P on bus USB gives "V P USB".
    if (!info.vendor.empty())
        return info.bus == kBusAta ? info.vendor + " " + info.product
                                   : info.vendor + " " + info.product + " " + info.busName;
    return info.bus == kBusAta ? info.product : info.product + " " + info.busName;
}

std::string FindMountPoint(const CDiskDev& disk, uint64_t startSector) {
    struct stat st {};
    // Image files, disks without a path and paths that are not block devices have no mount point.
    if (disk.IsImageFile() || disk.GetPath().empty() || ::stat(disk.GetPath().c_str(), &st) != 0 ||
        !S_ISBLK(st.st_mode))
        return {};
    const std::string diskDevno = std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
    std::error_code ec;
    // /sys/dev/block/major:minor resolves to the disk's sysfs directory, whose subdirectories
    // include its partitions.
    const fs::path sysDisk = fs::canonical("/sys/dev/block/" + diskDevno, ec);
    if (ec) return {};
    // A kernel partition of this disk that starts where the record starts.
    for (const auto& entry : fs::directory_iterator(sysDisk, ec)) {
        // Only subdirectories with a partition file are partitions; their start is compared as
        // decimal text.
        if (!fs::exists(entry.path() / "partition")) continue;
        if (ReadFirstLine(entry.path() / "start") == std::to_string(startSector))
            return MountPointOf(ReadFirstLine(entry.path() / "dev"));
    }
    return startSector == 0 ? MountPointOf(diskDevno) : std::string();  // a file system on the bare disk
}

void EnumerateDisks(std::vector<std::unique_ptr<CDiskDev>>& out, std::vector<DiskOpenFailure>* failures) {
    const std::vector<std::string> paths = ListWholeDisks();
    // At most the first 32 listed disks are tried; a disk that fails to open is recorded only when
    // failures is given.
    for (size_t index = 0; index < paths.size() && index < 32; ++index) {
        auto disk = std::make_unique<CDiskDev>(paths[index]);
        if (!disk->IsOpen()) {
            if (failures) failures->push_back({paths[index], disk->GetOpenError()});
            continue;
        }
        DiskGeometry geometry;
        if (!disk->GetGeometry(geometry)) continue;
        DiskDeviceInfo info;
        (void)disk->QueryDeviceInfo(info);
        // A disk without geometry, or with media that is neither fixed nor removable, is dropped
        // without a record.
        if (geometry.MediaType != kMediaFixed && geometry.MediaType != kMediaRemovable) continue;
        out.push_back(std::move(disk));
    }
}

void EnumerateVolumes(const std::vector<std::unique_ptr<CDiskDev>>& disks, std::vector<VolumeEntry>& out) {
    if (disks.empty()) return;
    std::vector<uint32_t> lbaSizes;  // per disk, for its dynamic-disk structures too
    for (const auto& disk : disks) {
        std::vector<PartitionRecord> records;
        // A disk that reports its logical sector size has its table read in
        // those LBAs; otherwise the table shows it.
        uint32_t logical = 0;
        uint32_t physical = 0;
        const uint32_t lba = disk->GetSectorSizes(logical, physical) && IsTableSectorSize(logical) ? logical : 0;
        // The size is pushed before the Analyze check, so lbaSizes stays aligned with disks even
        // when a disk has no records.
        lbaSizes.push_back(lba);
        // A disk without partition records adds no entries here but still takes part in the
        // dynamic volumes below.
        if (CPartitionTableAnalyze::Analyze(*disk, records, lba, nullptr) == 0) continue;
        const std::string description = DescribeDisk(*disk);
        const bool usb = disk->GetBusType() == kBusUsb;
        for (PartitionRecord& record : records) {
            if (!record.device) continue;
            VolumeEntry entry;
            entry.device = std::move(record.device);
            entry.fileSystem = record.fileSystem;
            entry.label = record.label;
            entry.mountPoint = FindMountPoint(*disk, record.startSector);
            entry.extents.push_back({record.startSector, record.sectorCount, disk.get()});
            entry.description = description;
            entry.usb = usb;
            out.push_back(std::move(entry));
        }
    }

    std::vector<IStorageDev*> members;
    for (const auto& disk : disks) members.push_back(disk.get());
    std::vector<DynamicVolumeEntry> dynamicVolumes;
    // Members and lbaSizes are passed in the order of disks, so index i of each refers to the same
    // disk.
    BuildDynamicVolumes(members, dynamicVolumes, ProbeFileSystem, lbaSizes);
    for (DynamicVolumeEntry& volume : dynamicVolumes) {
        if (!volume.device) continue;
        VolumeEntry entry;
        entry.dynamic = 1;
        entry.fileSystem = volume.fileSystem;
        entry.label = volume.label;
        std::vector<DynamicMember> memberPieces;
        volume.device->GetMembers(memberPieces);
        for (const DynamicMember& member : memberPieces) {
            // Pieces without a disk are left out, and at most kMaxExtents extents are kept.
            if (!member.disk || entry.extents.size() >= VolumeEntry::kMaxExtents) continue;
            entry.extents.push_back({member.startSector, member.sectorCount, member.disk});
        }
        entry.description = DescribeDynamic(entry.extents);
        // The device is moved only after its members and description have been read from it.
        entry.device = std::move(volume.device);
        out.push_back(std::move(entry));
    }

    // Floppy drives: B: only after A: was one.
    for (char letter : {'A', 'B'}) {
        auto floppy = std::make_unique<CVolumeDevice>(letter);
        const int media = floppy->GetMediaType();
        // The first letter that is not a floppy ends the loop, so B is tried only when A was one.
        if (media == kMediaUnknown || media == kMediaRemovable || media == kMediaFixed) break;
        VolumeEntry entry;
        VolumeProbeResult probe;
        if (ProbeFileSystem(*floppy, 0, probe)) {
            entry.fileSystem = probe.fileSystem;
            entry.label = probe.label;
        }
        entry.floppy = 1;
        entry.device = std::move(floppy);
        out.push_back(std::move(entry));
    }

    // Start with the first mounted volume, keeping the order around it.
    for (size_t turns = 0; turns < out.size() && !out.empty() && out.front().mountPoint.empty(); ++turns) {
        // Each turn moves the front to the back until a mounted entry leads, e.g. [u, u, m, u]
        // becomes [m, u, u, u]; with none mounted, out.size() turns restore the order.
        std::rotate(out.begin(), out.begin() + 1, out.end());
    }
}

}  // namespace korvix
