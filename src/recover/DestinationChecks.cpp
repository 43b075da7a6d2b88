// SPDX-License-Identifier: GPL-3.0-or-later
#include "recover/DestinationChecks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <deque>
#include <fstream>
#include <sstream>
#include <vector>

#include "diag/Log.h"
#include "fs/tree/FileSystemType.h"
#include "fs/tree/SaturatingSize.h"
#include "platform/StorageStack.h"
#include "storage/DiskDev.h"
#include "storage/PartitionDevice.h"

namespace korvix {
namespace {

constexpr size_t kMaxPathLength = 245;
constexpr uint64_t kFatFileLimit = 1ull << 32;

struct MountInfo {
    std::string mountPoint;
    std::string type;
    std::string source;
    bool readOnly = false;
    bool found = false;
};

// The nearest existing ancestor of `path` (the path itself when it exists).
std::string ExistingAncestor(std::string path) {
    struct stat st {};
    while (!path.empty() && ::stat(path.c_str(), &st) != 0) {
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos) return {};
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    return path;
}

// /proc/self/mountinfo octal escapes (\040 for a space).
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The file system's name from its magic number, for when no mount-table
// line names it.
std::string TypeFromMagic(const std::string& path) {
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) != 0) return {};
    switch (static_cast<uint64_t>(fs.f_type)) {
        case 0x4d44: return "vfat";
        case 0x2011BAB0: return "exfat";
        case 0x7366746e: return "ntfs3";
        case 0x65735546: return "fuseblk";
        default: return {};
    }
}

// The file system that holds `path`, found by the device number of the path
// itself (stat): it exists whenever the path does. The mount table only names
// it: the line with that device whose mount point is the longest prefix of the
// path's real location, else any line with that device (inside a chroot the
// mount points lie outside), else a line by prefix alone (file systems whose
// files report another device number), else nothing (the table hidden):
// then the name comes from the file system's magic number.
MountInfo FindMount(const std::string& path) {
    MountInfo best;
    const std::string existing = ExistingAncestor(path);
    struct stat st {};
    if (existing.empty() || ::stat(existing.c_str(), &st) != 0) return best;
    best.found = true;
    char resolved[PATH_MAX];
    const std::string real = ::realpath(existing.c_str(), resolved) ? std::string(resolved) : existing;
    int bestRank = 0;  // 3 device and prefix, 2 device only, 1 prefix only
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        // id parent major:minor root mountpoint options [optional...] - type source superoptions
        std::istringstream fields(line);
        std::string id, parent, devno, root, mountPoint, options;
        fields >> id >> parent >> devno >> root >> mountPoint >> options;
        std::string token;
        while (fields >> token && token != "-") {
        }
        std::string type, source, superOptions;
        fields >> type >> source >> superOptions;
        mountPoint = Unescape(mountPoint);
        unsigned major = 0, minor = 0;
        const bool sameDevice = std::sscanf(devno.c_str(), "%u:%u", &major, &minor) == 2 &&
                                makedev(major, minor) == st.st_dev;
        const bool prefix = mountPoint == "/" || real == mountPoint || real.rfind(mountPoint + "/", 0) == 0;
        const int rank = sameDevice ? (prefix ? 3 : 2) : (prefix ? 1 : 0);
        if (rank == 0 || rank < bestRank || (rank == bestRank && mountPoint.size() < best.mountPoint.size())) continue;
        bestRank = rank;
        best.mountPoint = mountPoint;
        best.type = type;
        best.source = source;
        best.readOnly = (options + ",").find("ro,") == 0 || options.find(",ro,") != std::string::npos ||
                        options == "ro";
    }
    if (bestRank == 0) best.type = TypeFromMagic(existing);
    return best;
}

bool IsOptical(const MountInfo& mount) {
    return mount.type == "iso9660" || mount.type == "udf" || mount.source.rfind("/dev/sr", 0) == 0;
}

// Creates and deletes the write-test file in `folder`.
bool WriteTest(const std::string& folder) {
    const std::string path = folder + (folder.back() == '/' ? "" : "/") + kWriteTestFileName;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return ::unlink(path.c_str()) == 0;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

// Order: length and emptiness, hidden or relative parts, the path's form,
// forbidden characters, the mount, read-only or optical media, the volume's
// state, and the write test in the nearest existing folder.
int CheckDestinationPath(const std::string& path, bool writeTest) {
    if (path.size() > kMaxPathLength) return kDestTooLong;
    if (path.empty()) return kDestEmpty;
    if (path.size() < 2) return kDestInvalidPath;
    std::string folder = path;
    if (folder.back() != '/') folder += '/';
    if (folder.find("/.") != std::string::npos) return kDestInvalidPath;
    if (folder.front() != '/') return kDestNotAbsolute;
    if (folder.find_first_of("*?:\"<>|") != std::string::npos) return kDestInvalidSymbol;

    const MountInfo mount = FindMount(folder);
    if (!mount.found) return kDestNoSuchDrive;
    if (mount.readOnly || IsOptical(mount)) return kDestNotWritable;
    struct statvfs vfs {};
    if (::statvfs(ExistingAncestor(folder).c_str(), &vfs) != 0) return kDestNotReady;
    if (vfs.f_flag & ST_RDONLY) return kDestNotWritable;
    if (writeTest && !WriteTest(ExistingAncestor(folder))) return kDestNotWritable;
    return kDestOk;
}

std::string DestinationCodeMessage(int code) {
    switch (code) {
        case kDestOk: return "";
        case kDestNoDisk: return "No disk in the drive!";
        case kDestNoSuchDrive: return "The specified drive does not exist!";
        case kDestNotFormatted: return "The drive is not formatted!";
        case kDestInvalidPath: return "Invalid path!";
        case kDestRamDisk: return "The drive is RAM disk!";
        case kDestNotReady: return "The drive is not ready!";
        case kDestNotWritable: return "The drive is not writable!";
        case kDestNotAbsolute: return "Invalid path!";
        case kDestInvalidParameter: return "Invalid parameter!";
        case kDestInvalidSymbol: return "Invalid symbol!";
        case kDestTooLong: return "Path is too long!";
        case kDestEmpty: return "Please select a folder to recover!";
        default: return "Unknown error!";
    }
}

int DestinationFileSystemType(const std::string& path) {
    const MountInfo mount = FindMount(path);
    if (!mount.found) return kFsUnknown;
    const std::string& t = mount.type;
    // ntfs-3g mounts its volumes as fuseblk.
    if (t == "ntfs" || t == "ntfs3" || t == "fuseblk") return kFsNtfs;
    if (t == "vfat" || t == "msdos" || t == "fat") return kFsFat32;  // FAT16 and FAT32 share the 4 GiB limit
    if (t == "exfat") return kFsExFat;
    return kFsUnknown;
}

uint64_t DestinationFreeBytes(const std::string& path) {
    struct statvfs vfs {};
    const std::string existing = ExistingAncestor(path);
    if (existing.empty() || ::statvfs(existing.c_str(), &vfs) != 0) return 0;
    const uint64_t blocks = vfs.f_bavail;
    const uint64_t blockSize = vfs.f_frsize;
    return blockSize != 0 && blocks > kSaturatedSize / blockSize ? kSaturatedSize : blocks * blockSize;
}

bool IsDestinationOnSource(const std::string& path, IStorageDev* source) {
    if (auto* window = dynamic_cast<CPartitionDevice*>(source)) source = window->GetParent();
    auto* disk = dynamic_cast<CDiskDev*>(source);
    if (!disk || disk->GetPath().empty()) return false;
    struct stat sourceStat {};
    if (::stat(disk->GetPath().c_str(), &sourceStat) != 0) return false;

    // What the destination's file system rests on: its device number, and the
    // device or file its mount-table line names (FUSE mounts such as ntfs-3g
    // have a device number of their own), followed down through partitions,
    // stacked devices (LVM, LUKS, md), loop devices and the file systems that
    // hold their files, and btrfs file systems to each of their devices.
    const std::string existing = ExistingAncestor(path);
    struct stat dest {};
    if (existing.empty() || ::stat(existing.c_str(), &dest) != 0) return false;
    std::vector<dev_t> devices{dest.st_dev};
    const MountInfo mount = FindMount(path);
    struct stat mountSource {};
    bool mountedFromFile = false;
    if (!mount.source.empty() && mount.source.front() == '/' && ::stat(mount.source.c_str(), &mountSource) == 0) {
        if (S_ISBLK(mountSource.st_mode)) devices.push_back(mountSource.st_rdev);
        mountedFromFile = S_ISREG(mountSource.st_mode);
    }
    std::vector<std::string> btrfs;
    if (std::string uuid = BtrfsUuidOf(existing); !uuid.empty()) btrfs.push_back(std::move(uuid));
    const StorageStack stack = FollowStorageStack(devices, btrfs);

    if (disk->IsImageFile()) {
        // New files beside an image never overwrite it; a file system that
        // the image itself holds (a loop device, or ntfs-3g on the file) does.
        return (mountedFromFile && SameFile(mountSource, sourceStat)) ||
               stack.files.count({sourceStat.st_dev, sourceStat.st_ino}) != 0;
    }
    if (!S_ISBLK(sourceStat.st_mode)) return false;
    const std::string sourceDisk = WholeDiskName(sourceStat.st_rdev);
    return !sourceDisk.empty() && stack.disks.count(sourceDisk) != 0;
}

int DestinationCodeStringId(int code) {
    if (code <= kDestOk || code > kDestEmpty) return kStringPathUnknown;
    // "Not an absolute path" shows the invalid-path message.
    if (code == kDestNotAbsolute) code = kDestInvalidPath;
    return kStringPathCodeFirst - 1 + code;
}

DestinationVerdict CheckRecoveryDestination(const std::string& path, const CFileSystemNode& node, IStorageDev* source) {
    DestinationVerdict verdict;
    auto refuse = [&](int stringId, std::string message) {
        verdict.ok = false;
        verdict.stringId = stringId;
        verdict.message = std::move(message);
        return verdict;
    };
    // Asked first: a destination on the source gets no write test either.
    const bool onSource = path.size() <= kMaxPathLength && IsDestinationOnSource(path, source);
    const int code = CheckDestinationPath(path, !onSource);
    if (code != kDestOk) return refuse(DestinationCodeStringId(code), DestinationCodeMessage(code));
    verdict.askOnSource = onSource;

    FileSelectionStats stats;
    node.GetSelectionStats(stats);
    const int fsType = DestinationFileSystemType(path);
    // The raw backup stream is written whatever the destination: refusing a
    // non-NTFS one would win nothing here, as no destination can import it.
    verdict.encryptedAsRawStream = stats.checkedEncryptedFiles;
    if (stats.checkedEncryptedFiles >= 1)
        LogInfoA("%u encrypted files will be saved as raw backup streams, to be imported on the original system",
                 stats.checkedEncryptedFiles);

    // Over the checked part of the tree: any file of 4 GiB or more, and the
    // bytes to write summed here again without wrapping (sizes from a damaged
    // disk can add up past 2^64, and totals kept by deltas may be stale).
    std::deque<const CFileNode*> queue{&node};
    bool large = false;
    uint64_t checkedBytes = 0;
    while (!queue.empty()) {
        const CFileNode* n = queue.front();
        queue.pop_front();
        const IFileProperties* props = n->GetProperties();
        if (!props || props->GetCheckState() == 0) continue;
        if (!props->IsDirectory()) {
            large = large || props->GetSize() >= kFatFileLimit;
            if (props->GetCheckState() == kChecked) checkedBytes = SaturatingAdd(checkedBytes, props->GetSize());
            continue;
        }
        for (const CFileNode* c = n->GetFirstChild(); c; c = c->GetNextSibling()) queue.push_back(c);
    }
    if (large && (fsType == kFsFat16 || fsType == kFsFat32)) return refuse(kStringLargeFileToFat, kMessageLargeFileToFat);

    if (DestinationFreeBytes(path) < std::max(stats.checkedSize, checkedBytes))
        return refuse(kStringNoSpace, kMessageNoSpace);
    return verdict;
}

}  // namespace korvix
