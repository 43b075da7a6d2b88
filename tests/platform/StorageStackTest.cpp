// SPDX-License-Identifier: GPL-3.0-or-later
// The storage under a destination, followed through a made-up sysfs tree laid
// out as the kernel lays it out (device folders, class/block and dev/block
// links, slaves, loop backing files, btrfs device lists).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/StorageStack.h"

namespace korvix {
namespace {
namespace fs = std::filesystem;

// Builds a sysfs-shaped tree in a temp folder. Every device folder lies under
// sys/devices/virtual/block and is linked by name from class/block and by "major:minor" from
// dev/block. The roots member points FollowStorageStack at this tree and at a private mountinfo
// file.
class FakeSysfs : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps concurrent test processes apart, and remove_all clears
        // a tree left by an earlier run that died.
        root = fs::temp_directory_path() / ("korvix-sysfs-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        roots.sys = (root / "sys").string();
        roots.mountInfo = (root / "mountinfo").string();
        // The mountinfo starts empty, so no mount source is found unless a test writes one.
        std::ofstream(roots.mountInfo).close();
        image = root / "backing.img";
        std::ofstream(image) << "image";
        // The (device, inode) pair of the image, which is the form the stack's files set reports
        // it in.
        struct stat st {};
        ASSERT_EQ(::stat(image.c_str(), &st), 0);
        imageId = {st.st_dev, st.st_ino};

        Disk("sda", 1);
        Partition("sda", "sda1", 2);
        Partition("sda", "sda2", 3);
        Disk("sdb", 4);
        Partition("sdb", "sdb1", 5);
        Disk("sdc", 6);
        Partition("sdc", "sdc1", 7);
        // The slaves lists chain the layers, so the walk from dm-1 goes to dm-0, then sda2, then
        // sda.
        Disk("dm-0", 8, {"sda2"});     // LVM over a partition
        Disk("dm-1", 9, {"dm-0"});     // LUKS over that volume
        Disk("md0", 10, {"sdb1", "sdc1"});
        Disk("sdd", 11);
        Partition("sdd", "sdd1", 12);
        Disk("sde", 13);
        Disk("loop0", 14);
        // The loop device's backing_file holds the image path with a trailing newline.
        Write(Folder("loop0") / "loop" / "backing_file", image.string() + "\n");
        // The file system that holds the backing file lies on sdf1.
        Disk("sdf", 15);
        // sdf1 takes the real device number of the temp file system that holds the image, so
        // resolving where the backing file lives leads to sdf.
        Partition("sdf", "sdf1", 16, st.st_dev);
        // sdd1 and sde are both listed under one btrfs UUID, so either member, or the UUID alone,
        // reaches both disks.
        for (const char* member : {"sdd1", "sde"}) Touch(root / "sys/fs/btrfs" / kUuid / "devices" / member);
    }
    void TearDown() override { fs::remove_all(root); }

    // Every fake number has major 1000 and differs only by minor; for example, Fake(3) is 1000:3,
    // which is sda2.
    static dev_t Fake(unsigned minor) { return makedev(1000, minor); }
    fs::path Folder(const std::string& disk) { return root / "sys/devices/virtual/block" / disk; }
    static void Touch(const fs::path& path) {
        fs::create_directories(path.parent_path());
        std::ofstream(path).close();
    }
    static void Write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    void Link(const std::string& name, const fs::path& folder, dev_t device) {
        fs::create_directories(root / "sys/class/block");
        fs::create_directories(root / "sys/dev/block");
        // Relative links resolved from their own folder, e.g. class/block/sda points to
        // ../../devices/virtual/block/sda.
        fs::create_symlink(fs::relative(folder, root / "sys/class/block"), root / "sys/class/block" / name);
        const std::string number = std::to_string(major(device)) + ":" + std::to_string(minor(device));
        fs::create_symlink(fs::relative(folder, root / "sys/dev/block"), root / "sys/dev/block" / number);
    }
    // Each slave is an empty file in the disk's slaves subfolder; only its name matters.
    void Disk(const std::string& name, unsigned minor, std::initializer_list<const char*> slaves = {}) {
        fs::create_directories(Folder(name));
        for (const char* slave : slaves) Touch(Folder(name) / "slaves" / slave);
        Link(name, Folder(name), Fake(minor));
    }
    // A partition is a subfolder of its disk holding a "partition" file, so its whole disk is the
    // folder above it. A nonzero device replaces the fake number.
    void Partition(const std::string& disk, const std::string& name, unsigned minor, dev_t device = 0) {
        Write(Folder(disk) / name / "partition", "1\n");
        Link(name, Folder(disk) / name, device != 0 ? device : Fake(minor));
    }

    static constexpr const char* kUuid = "0b5e3c4a-1111-2222-3333-444455556666";
    fs::path root;
    fs::path image;
    std::pair<dev_t, ino_t> imageId;
    StorageStackRoots roots;
};

// Each expected set names every layer the walk passes, not only the bottom disk. A device that
// sysfs lacks gives an empty set rather than an error.
TEST_F(FakeSysfs, DevicesAreFollowedDownToTheirDisks) {
    struct Case {
        const char* name;
        dev_t device;
        std::set<std::string> disks;
    };
    for (const Case& c : {
             Case{"a partition", Fake(3), {"sda"}},
             Case{"LVM over a partition", Fake(8), {"dm-0", "sda"}},
             Case{"LUKS over LVM", Fake(9), {"dm-1", "dm-0", "sda"}},
             Case{"md over two disks", Fake(10), {"md0", "sdb", "sdc"}},
             Case{"a btrfs member", Fake(12), {"sdd", "sde"}},
             Case{"a loop over a file on sdf1", Fake(14), {"loop0", "sdf"}},
             Case{"unknown to sysfs", Fake(99), {}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FollowStorageStack({c.device}, {}, roots).disks, c.disks);
    }
    // The loop device also reports its backing image's id in files. A btrfs UUID given with no
    // device still yields its member disks.
    EXPECT_EQ(FollowStorageStack({Fake(14)}, {}, roots).files, (std::set<std::pair<dev_t, ino_t>>{imageId}));
    EXPECT_EQ(FollowStorageStack({}, {kUuid}, roots).disks, (std::set<std::string>{"sdd", "sde"}));
}

// A partition maps to its parent disk, a dm device to itself, and an unknown number to an empty
// string.
TEST_F(FakeSysfs, WholeDiskNames) {
    EXPECT_EQ(WholeDiskName(Fake(2), roots), "sda");
    EXPECT_EQ(WholeDiskName(Fake(9), roots), "dm-1");
    EXPECT_EQ(WholeDiskName(Fake(99), roots), "");
}

// A FUSE mount (ntfs-3g) has a device number that sysfs does not know: its
// mount-table line names the image file it reads, which is followed on.
TEST_F(FakeSysfs, FileSystemsWithoutABlockDeviceFollowTheirMountSource) {
    // A mountinfo line in the kernel's layout. The space in the mount point is escaped as \040,
    // and the field after the "-" separator is the source, here the image path. Device 0:77 has no
    // dev/block entry.
    std::ofstream(roots.mountInfo) << "36 25 0:77 / /mnt/a\\040b rw,relatime - fuseblk " << image.string()
                                   << " rw,user_id=0\n";
    // The image's (device, inode) is found, and its file system lies on sdf1, so the disks set is
    // sdf.
    const StorageStack stack = FollowStorageStack({makedev(0, 77)}, {}, roots);
    EXPECT_EQ(stack.files, (std::set<std::pair<dev_t, ino_t>>{imageId}));
    EXPECT_EQ(stack.disks, (std::set<std::string>{"sdf"}));
}

// Slaves that lead back to where they started end the walk.
TEST_F(FakeSysfs, CyclesEnd) {
    // dm-5 and dm-6 name each other as slaves. The walk must visit each once, stop, and report
    // both.
    Disk("dm-5", 50, {"dm-6"});
    Disk("dm-6", 51, {"dm-5"});
    EXPECT_EQ(FollowStorageStack({Fake(50)}, {}, roots).disks, (std::set<std::string>{"dm-5", "dm-6"}));
}

}  // namespace
}  // namespace korvix
