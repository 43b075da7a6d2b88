// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <climits>

#include "core/VolumeSource.h"
#include "core/VolumeTree.h"
#include "support/Fixtures.h"
#include "support/StubProgress.h"

namespace korvix::core {
namespace {

// Opens one fixture image as a one-device set with default scan settings. On failure it returns
// nullptr and leaves the reason in `error`.
std::unique_ptr<OpenedVolume> Open(const std::string& image, VolumeSource source, std::string& error,
                                   bool cancel = false) {
    // A budget of 0 is what the "cancelled" case below relies on to end the open as cancelled;
    // INT_MAX keeps the stub out of the way.
    test::StubProgress progress(cancel ? 0 : INT_MAX);
    return OpenVolumeTree({test::Fixture(image).string()}, source, DefaultScanSettings(), progress, {}, error);
}

// Each file system must be recognised at sector 0 and give a tree with at least one child.
TEST(CoreVolumeTree, EachFileSystemFindsItsBuilder) {
    for (const char* image : {"fat12.img", "fat32.img", "ntfs.img", "exfat-tree-4k.img"}) {
        std::string error;
        auto opened = Open(image, {VolumeSource::Kind::At, 0}, error);
        ASSERT_NE(opened, nullptr) << image << ": " << error;
        EXPECT_NE(opened->tree->GetFirstChild(), nullptr) << image;
        // At sector 0 of a bare image, the source is the first device's own disk, not something
        // layered over it.
        EXPECT_EQ(opened->source, opened->set.devices[0].disk.get()) << image;
    }
}

TEST(CoreVolumeTree, SaysWhyThereIsNoTree) {
    struct Case {
        const char* what;
        VolumeSource source;
        bool cancel;
        std::string error;
    };
    const Case cases[] = {
        {"no file system there", {VolumeSource::Kind::At, 1}, false, "no FAT, NTFS or exFAT file system at sector 1"},
        {"past the end", {VolumeSource::Kind::At, 1u << 30}, false, "is past the end of"},
        {"no such partition", {VolumeSource::Kind::Volume, 7}, false, "no partition 7: 'korvix partitions' lists 1"},
        {"partition 0", {VolumeSource::Kind::Volume, 0}, false, "no partition 0"},
        {"no dynamic volume", {VolumeSource::Kind::Dynamic, 1}, false, "no dynamic volume 1"},
        {"cancelled", {VolumeSource::Kind::At, 0}, true, "cancelled"},
    };
    // Each case expects a null result and an error that contains the case's fragment, so the
    // fragments are only parts of the full messages.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(Open("fat16.img", c.source, error, c.cancel), nullptr) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

// Unlike OpenVolumeTree, BuildVolumeTree reports a failed match as a status and not as an error
// string. It leaves the tree null.
TEST(CoreVolumeTree, BuilderStatusOnAnEmptyDisk) {
    std::string error;
    test::StubProgress progress;
    auto opened = OpenVolumeTree({test::Fixture("fat16.img").string()}, {VolumeSource::Kind::At, 0},
                                 DefaultScanSettings(), progress, {}, error);
    ASSERT_NE(opened, nullptr) << error;
    VolumeRequest request{opened->source, 1, 100, &progress, {}, DefaultScanSettings()};
    const VolumeTreeResult result = BuildVolumeTree(request);
    EXPECT_EQ(result.status, TreeBuildStatus::NotThisFileSystem);
    EXPECT_EQ(result.tree, nullptr);
}

}  // namespace
}  // namespace korvix::core
