// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/StorageStack.h"

#include <fcntl.h>
#include <linux/btrfs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/UniqueFd.h"

namespace korvix {
namespace fs = std::filesystem;
namespace {

// The most Device and Name visits one walk makes; any visits beyond that are skipped.
constexpr int kMaxSteps = 256;
// The btrfs file-system type that statfs reports in f_type.
constexpr uint64_t kBtrfsMagic = 0x9123683E;

// Empty when the file is missing or unreadable.
std::string ReadFirstLine(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// /proc/self/mountinfo octal escapes (\040 for a space).
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Needs a backslash followed by three octal digits: "my\040disk" becomes "my disk". A
        // backslash followed by anything else is copied as it is.
        if (text[i] == '\\' && i + 3 < text.size()) {
            const std::string digits = text.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The kernel name of the block device `device` ("sda1"), from the link
// /sys/dev/block/MAJOR:MINOR; empty when there is none.
std::string NameOfDevice(dev_t device, const StorageStackRoots& roots) {
    char link[64];
    std::snprintf(link, sizeof link, "/dev/block/%u:%u", major(device), minor(device));
    std::error_code ec;
    // roots.sys is prefixed as plain text, so with "/sys" the link read is "/sys/dev/block/8:1".
    const fs::path target = fs::read_symlink(roots.sys + link, ec);
    return ec ? std::string() : target.filename().string();
}

// The disk that holds partition `name`, or empty when `name` is no partition.
std::string DiskOfPartition(const std::string& name, const StorageStackRoots& roots) {
    const fs::path entry = fs::path(roots.sys) / "class" / "block" / name;
    std::error_code ec;
    // Only partitions have a "partition" attribute. The canonical path of a partition's entry lies
    // inside its disk's directory, so the parent directory names the disk.
    if (!fs::exists(entry / "partition", ec)) return {};
    const fs::path real = fs::canonical(entry, ec);
    return ec ? std::string() : real.parent_path().filename().string();
}

// Follows devices down to the whole disks and image files they rest on. m_devices and m_names let
// each device and name be visited once, so loops in the stack end, and Step caps the total work.
// Result moves the gathered stack out, leaving the walker's stack empty.
class Walker {
public:
    explicit Walker(const StorageStackRoots& roots) : m_roots(roots) {}

    void Device(dev_t device) {
        // A device seen before, or a spent step budget, ends this branch.
        if (!m_devices.insert(device).second || !Step()) return;
        const std::string name = NameOfDevice(device, m_roots);
        if (!name.empty()) {
            Name(name);
            return;
        }
        // No block device of its own (FUSE, btrfs): what its mount-table
        // lines name as their source, a block device or an image file.
        for (const std::string& source : MountSources(device)) {
            struct stat st {};
            // Only absolute paths that stat can reach are followed; a source such as "tmpfs" is
            // skipped.
            if (source.empty() || source.front() != '/' || ::stat(source.c_str(), &st) != 0) continue;
            if (S_ISBLK(st.st_mode)) Device(st.st_rdev);
            if (S_ISREG(st.st_mode)) File(st);
        }
    }

    void Name(const std::string& name) {
        if (name.empty() || !m_names.insert(name).second || !Step()) return;
        // Runs for every name, partition or not, so the other members of any btrfs file system it
        // belongs to are walked too.
        Btrfs(name);
        const std::string disk = DiskOfPartition(name, m_roots);
        if (!disk.empty()) {
            // A partition is replaced by its disk and is not itself listed in disks.
            Name(disk);
            return;
        }
        m_stack.disks.insert(name);
        const fs::path entry = fs::path(m_roots.sys) / "class" / "block" / name;
        std::error_code ec;
        // Each slave, a device this one is built on, is walked in turn. A missing directory yields
        // no entries, since the error goes to ec.
        for (const auto& slave : fs::directory_iterator(entry / "slaves", ec)) Name(slave.path().filename().string());
        // Only loop devices have loop/backing_file; for others the line is empty and the walk ends
        // here.
        const std::string backing = ReadFirstLine(entry / "loop" / "backing_file");
        struct stat st {};
        if (backing.empty() || ::stat(backing.c_str(), &st) != 0) return;
        if (S_ISBLK(st.st_mode))
            Device(st.st_rdev);  // a loop over another block device
        else
            File(st);
    }

    void BtrfsUuid(const std::string& uuid) {
        if (uuid.empty() || uuid.find('/') != std::string::npos) return;
        std::error_code ec;
        for (const auto& member : fs::directory_iterator(fs::path(m_roots.sys) / "fs" / "btrfs" / uuid / "devices", ec))
            Name(member.path().filename().string());
    }

    StorageStack Result() { return std::move(m_stack); }

private:
    bool Step() { return ++m_steps <= kMaxSteps; }

    // Records the file by the (st_dev, st_ino) pair, which is the same whatever path led to it.
    void File(const struct stat& st) {
        m_stack.files.insert({st.st_dev, st.st_ino});
        Device(st.st_dev);  // the file system that holds the file, and what that rests on
    }

    // Every member of the btrfs file system that has `name` as a member.
    void Btrfs(const std::string& name) {
        std::error_code ec;
        for (const auto& fsDir : fs::directory_iterator(fs::path(m_roots.sys) / "fs" / "btrfs", ec)) {
            std::error_code exists;
            // Each btrfs file system lists its members under devices/. A match walks every member
            // of that file system through its UUID directory name.
            if (fs::exists(fsDir.path() / "devices" / name, exists))
                BtrfsUuid(fsDir.path().filename().string());
        }
    }

    std::vector<std::string> MountSources(dev_t device) const {
        std::vector<std::string> sources;
        std::ifstream in(m_roots.mountInfo);
        std::string line;
        while (std::getline(in, line)) {
            // id parent major:minor root mountpoint options [optional...] - type source superoptions
            std::istringstream fields(line);
            std::string id, parent, devno, root, mountPoint, options, token, type, source;
            // Mount points with spaces are escaped in the file, so splitting at whitespace keeps
            // the fields aligned.
            fields >> id >> parent >> devno >> root >> mountPoint >> options;
            // Skips the optional fields up to the "-" separator; their count varies from line to
            // line.
            while (fields >> token && token != "-") {
            }
            fields >> type >> source;
            unsigned maj = 0, min = 0;
            if (std::sscanf(devno.c_str(), "%u:%u", &maj, &min) == 2 && makedev(maj, min) == device)
                sources.push_back(Unescape(source));
        }
        return sources;
    }

    const StorageStackRoots& m_roots;
    StorageStack m_stack;
    std::set<dev_t> m_devices;
    std::set<std::string> m_names;
    int m_steps = 0;
};

}  // namespace

StorageStack FollowStorageStack(const std::vector<dev_t>& devices, const std::vector<std::string>& btrfsUuids,
                                const StorageStackRoots& roots) {
    Walker walker(roots);
    // The named btrfs file systems are walked first. The shared visited sets then skip their
    // members when a device leads to them again.
    for (const std::string& uuid : btrfsUuids) walker.BtrfsUuid(uuid);
    for (dev_t device : devices) walker.Device(device);
    return walker.Result();
}

std::string WholeDiskName(dev_t device, const StorageStackRoots& roots) {
    const std::string name = NameOfDevice(device, roots);
    if (name.empty()) return {};
    const std::string disk = DiskOfPartition(name, roots);
    // A partition maps to its disk, and any other device keeps its own name; the result is empty
    // when sysfs has no link for the device.
    return disk.empty() ? name : disk;
}

std::string BtrfsUuidOf(const std::string& path) {
    struct statfs info {};
    // The statfs check confines the btrfs ioctl to btrfs mounts.
    if (::statfs(path.c_str(), &info) != 0 || static_cast<uint64_t>(info.f_type) != kBtrfsMagic) return {};
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    btrfs_ioctl_fs_info_args args {};
    if (!fd.Valid() || ::ioctl(fd.Get(), BTRFS_IOC_FS_INFO, &args) != 0) return {};
    // The 16 bytes become 36 characters in 8-4-4-4-12 groups, which fit in 40 with the terminator.
    char uuid[40];
    const unsigned char* b = args.fsid;
    std::snprintf(uuid, sizeof uuid, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return uuid;
}

}  // namespace korvix
