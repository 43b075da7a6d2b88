// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "core/FileCondition.h"
#include "core/VolumeSource.h"
#include "support/Fixtures.h"
#include "support/StubProgress.h"
#include "support/TreePaths.h"

namespace korvix::core {
namespace {

// Reads through to the image, and knows some of its sectors unreadable, as
// an image with a rescue map does.
class CKnownBadDev final : public IStorageDev {
public:
    // Reads pass straight through, so the file's bytes stay intact; only GetKnownUnreadable
    // reports the bad ranges given.
    CKnownBadDev(IStorageDev& inner, std::vector<SectorRange> bad) : m_inner(inner), m_bad(std::move(bad)) {}
    bool ReadSectors(void* buffer, uint64_t first, uint64_t count) override {
        return m_inner.ReadSectors(buffer, first, count);
    }
    uint64_t GetSectorCount() override { return m_inner.GetSectorCount(); }
    int GetDeviceType() const override { return kDeviceDisk; }
    // Each bad range is clipped to the asked window: bad {100, 8} asked with first 104 and count
    // 10 yields {104, 4}; ranges outside it add nothing.
    void GetKnownUnreadable(uint64_t first, uint64_t count, std::vector<SectorRange>& out) override {
        for (const SectorRange& r : m_bad) {
            const uint64_t from = std::max(first, r.first), to = std::min(first + count, r.first + r.count);
            if (from < to) out.push_back({from, to - from});
        }
    }

private:
    // Held by reference: the wrapped device must outlive this one.
    IStorageDev& m_inner;
    std::vector<SectorRange> m_bad;
};

// The device sector of byte `offset` of `file` (whose runs are all on disk).
uint64_t SectorOf(const CFileNode& file, uint64_t offset) {
    uint64_t start = 0;
    int spc = 0;
    (void)file.GetVolumeLayout(start, spc);
    const uint64_t clusterBytes = uint64_t(spc) * kSectorSize;
    for (const DataRun& run : file.GetProperties()->GetDataRunList()->Runs()) {
        // Walks the runs, subtracting each run's bytes until offset falls inside one. With 8
        // sectors per cluster and 512-byte sectors, runs {10, 2} and {50, 1} and offset 9000: the
        // first run holds 8192 bytes, leaving 808, which gives start + 400 + 1.
        if (offset < run.count * clusterBytes) return start + uint64_t(run.start) * spc + offset / kSectorSize;
        offset -= run.count * clusterBytes;
    }
    // An offset beyond every run fails the test; the 0 returned only satisfies the signature.
    ADD_FAILURE() << "offset past the runs";
    return 0;
}

TEST(FileCondition, SectorsKnownUnreadableMakeALiveFileUnreadable) {
    for (const char* image : {"cond-fat.img", "cond-ntfs.img", "cond-exfat.img"}) {
        std::string error;
        test::StubProgress progress(INT_MAX);
        auto opened = OpenVolumeTree({test::Fixture(image).string()}, {VolumeSource::Kind::At, 0},
                                     DefaultScanSettings(), progress, {}, error);
        ASSERT_NE(opened, nullptr) << image << ": " << error;
        const auto paths = test::PathsBelow(opened->tree.get());
        ASSERT_TRUE(paths.count("Old/f00.bin")) << image;
        const CFileNode& file = *paths.at("Old/f00.bin");
        const uint64_t size = file.GetProperties()->GetSize();
        // Bytes of the file in its last cluster; the cases treat a cluster as 4096 bytes, or 8
        // sectors.
        const uint64_t tail = size % 4096;
        ASSERT_NE(tail, 0u) << image;  // the cases below need a last cluster that is partly the file's

        struct Case {
            const char* what;
            std::vector<SectorRange> bad;
            FileCondition condition;
            uint64_t unreadableBytes;
        };
        // The every-sector range starts at 0 and covers half the 64-bit space, so the sum in the
        // clipping cannot overflow; the last case checks that a range ending just before the file
        // costs nothing.
        const Case cases[] = {
            {"nothing known", {}, FileCondition::Good, 0},
            {"one sector inside", {{SectorOf(file, 8192), 1}}, FileCondition::PartlyUnreadable, 512},
            {"the whole last cluster: only the tail is the file's",
             {{SectorOf(file, size - tail), 8}}, FileCondition::PartlyUnreadable, tail},
            {"every sector", {{0, UINT64_MAX / 2}}, FileCondition::Unreadable, size},
            {"the sector before it", {{SectorOf(file, 0) - 1, 1}}, FileCondition::Good, 0},
        };
        for (const Case& c : cases) {
            // A fresh wrapper and CFileConditions per case, so each case sees only its own bad
            // list.
            CKnownBadDev device(*opened->source, c.bad);
            CFileConditions conditions(&device);
            const FileConditionReport r = conditions.Of(file);
            // Slack past the file's end in its last cluster is not charged: the whole-cluster case
            // expects tail bytes, not 4096.
            EXPECT_EQ(r.condition, c.condition) << image << ": " << c.what;
            EXPECT_EQ(r.unreadableBytes, c.unreadableBytes) << image << ": " << c.what;
            EXPECT_EQ(r.overwrittenBytes, 0u) << image << ": " << c.what << " (a live file owns its clusters)";
        }
    }
}

}  // namespace
}  // namespace korvix::core
