// SPDX-License-Identifier: GPL-3.0-or-later
// condition_bench IMAGE [RUNS]: opens the volume at sector 0 of IMAGE as
// `korvix files` does and reports, best of RUNS, the tree build, a walk over
// every file, and the conditions of every file: the cost conditions add to
// a listing.
// condition_bench --content IMAGE: runs the signature search over IMAGE (its
// "Raw Files") and checks the content of every file found, in MB/s of the
// files read.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/FileCondition.h"
#include "core/FileContentCheck.h"
#include "core/VolumeSource.h"
#include "fs/tree/TreeListing.h"

namespace {

using namespace korvix;

// Answers every progress call with 0 and an empty text, so opening a volume prints nothing and its
// time holds no output.
class QuietProgress final : public IDIRBuildCallback {
public:
    int BeginStage(const char16_t*, int) override { return 0; }
    int StepBy(int) override { return 0; }
    int SetPosition(int) override { return 0; }
    int EndStage() override { return 0; }
    int CheckCancel() override { return 0; }
    std::u16string GetText(int) override { return {}; }
};

// Seconds since t0, taken from the steady clock so that a change to the system time cannot skew
// the figures.
double Since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Opens the volume of the given kind at sector 0 of the image; on failure the error is printed
// here and the caller just gets null.
std::unique_ptr<core::OpenedVolume> Open(const char* image, core::VolumeSource::Kind kind) {
    QuietProgress progress;
    std::string error;
    auto opened = core::OpenVolumeTree({image}, {kind, 0}, DefaultScanSettings(), progress, {}, error);
    if (!opened) std::fprintf(stderr, "%s: %s\n", image, error.c_str());
    return opened;
}

int Conditions(const char* image, int runs) {
    // Each figure starts huge, so the first run's time becomes its minimum. Each best is kept on
    // its own, so the three may come from different runs. With RUNS 0 or not a number, atoi gives
    // 0, the loop never runs, and the report shows 0 files and these start values.
    double build = 1e30, walk = 1e30, conditions = 1e30;
    size_t files = 0, notGood = 0;
    for (int i = 0; i < runs; ++i) {
        auto t0 = std::chrono::steady_clock::now();
        // The build time covers the whole open: reading the image and building the tree, once per
        // run.
        auto opened = Open(image, core::VolumeSource::Kind::At);
        if (!opened) return 1;
        build = std::min(build, Since(t0));
        t0 = std::chrono::steady_clock::now();
        uint64_t sizes = 0;
        files = 0;
        // Reads the size of every file and the length of its path, so the walk pays for the same
        // node and path visits the conditions pass makes.
        ForEachNodeBelow(opened->tree.get(), [&](const CFileNode* node, const std::string& path) {
            const IFileProperties* p = node->GetProperties();
            if (!p || p->IsDirectory()) return;
            sizes += p->GetSize() + path.size();
            ++files;
        });
        walk = std::min(walk, Since(t0));
        t0 = std::chrono::steady_clock::now();
        // The checker is made inside the timed span, so its setup counts as part of the
        // conditions' cost.
        core::CFileConditions c(opened->source);
        notGood = 0;
        ForEachNodeBelow(opened->tree.get(), [&](const CFileNode* node, const std::string&) {
            const IFileProperties* p = node->GetProperties();
            if (!p || p->IsDirectory()) return;
            notGood += c.Of(*node).condition != core::FileCondition::Good;
        });
        conditions = std::min(conditions, Since(t0));
        // Gives the walk's sum a use that shows in the output: a single space is printed only when
        // every size and path summed to zero.
        if (sizes == 0) std::printf(" ");
    }
    // The last figure is the listing's slowdown: build 2 s, walk 0.5 s and conditions 0.5 s give 3
    // / 2.5 = 1.2x.
    std::printf("%zu files (%zu not good): build %.3f s, walk %.3f s, conditions %.3f s; "
                "with conditions %.3fx the build and walk\n",
                files, notGood, build, walk, conditions, (build + walk + conditions) / (build + walk));
    return 0;
}

int Content(const char* image) {
    auto t0 = std::chrono::steady_clock::now();
    // The Raw kind runs the signature search; its time is taken once and reported apart from the
    // checks.
    auto opened = Open(image, core::VolumeSource::Kind::Raw);
    if (!opened) return 1;
    const double scan = Since(t0);
    core::CContentChecker checker(opened->source);
    uint64_t bytes = 0;
    size_t valid = 0, damaged = 0, skipped = 0;
    t0 = std::chrono::steady_clock::now();
    ForEachNodeBelow(opened->tree.get(), [&](const CFileNode* node, const std::string&) {
        const IFileProperties* p = node->GetProperties();
        if (!p || p->IsDirectory()) return;
        switch (checker.Check(*node).verdict) {
            // Only files whose content was actually judged add their size, so MB/s counts only
            // those. NotChecked files are counted but add no bytes.
            case ContentVerdict::Valid: ++valid, bytes += p->GetSize(); break;
            case ContentVerdict::Damaged: ++damaged, bytes += p->GetSize(); break;
            case ContentVerdict::NotChecked: ++skipped; break;
        }
    });
    const double seconds = Since(t0);
    std::printf("signature search %.1f s; content checks: %zu valid, %zu damaged, %zu not checked; "
                "%.1f MB checked in %.2f s: %.1f MB/s\n",
                scan, valid, damaged, skipped, static_cast<double>(bytes) / 1e6, seconds,
                static_cast<double>(bytes) / 1e6 / seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The content mode needs the image as a third argument. With "--content" alone, argc is 2 and
    // "--content" itself is opened as the image in the conditions mode.
    if (argc >= 3 && std::strcmp(argv[1], "--content") == 0) return Content(argv[2]);
    if (argc < 2) {
        std::fprintf(stderr, "usage: condition_bench IMAGE [RUNS] | condition_bench --content IMAGE\n");
        return 2;
    }
    return Conditions(argv[1], argc > 2 ? std::atoi(argv[2]) : 3);
}
