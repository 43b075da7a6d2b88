// SPDX-License-Identifier: GPL-3.0-or-later
// raw_scan_image IMAGE [raw|all|list]: the full scan's pass over an image with
// the signature scanner alone (raw) or with the FAT and NTFS scanners as well
// (all), every RAW type selected; prints the files found per type and the
// pass's speed, for timing the process against `cat IMAGE > /dev/null`.
// list: the signature scanner alone, printing "SECTOR TYPE SIZE" per file.
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "search/full/FATSearchController.h"
#include "search/full/IntelligentSearchController.h"
#include "search/full/NTFSSearchController.h"
#include "search/raw/RAWSearchController.h"
#include "search/raw/RawTypeRegistry.h"
#include "storage/DiskDev.h"

namespace {

// Never cancels and ignores progress; the statistics the pass hands in are kept in one member and
// given back on request.
class Quiet final : public korvix::IIntelligentSearchCallback {
public:
    void ReportProgress(uint64_t) override {}
    void BeginProgress(uint64_t, uint64_t) override {}
    bool IsCancelled() override { return false; }
    void GetStatistics(korvix::ScanStatistics& out) override { out = m_statistics; }
    void SetStatistics(const korvix::ScanStatistics& statistics) override { m_statistics = statistics; }

private:
    korvix::ScanStatistics m_statistics;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: raw_scan_image IMAGE [raw|all]\n");
        return 2;
    }
    // Any mode other than "all" runs the signature scanner alone, "list" included.
    const std::string mode = argc > 2 ? argv[2] : "raw";
    const bool all = mode == "all";
    korvix::CDiskDev disk{std::string(argv[1])};
    if (!disk.IsOpen() || disk.GetSectorCount() == 0) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    korvix::ScanSettings settings;
    // Every registered RAW type is selected, so the signature scanner looks for all of them.
    settings.selectedRawTypes = korvix::AllRawTypeIds();
    korvix::RawFileSet files;
    korvix::CRAWSearchController raw(settings);
    korvix::CFATSearchController fat(settings);
    korvix::CNTFSSearchController ntfs(settings);
    korvix::CIntelligentSearchController pass;
    // The FAT and NTFS scanners join the pass only in the all mode, each ahead of the raw scanner.
    if (all) {
        pass.AddController(&ntfs);
        pass.AddController(&fat);
    }
    pass.AddController(&raw);
    // All three scanners share one file set, so files found by any of them land together. The FAT
    // and NTFS scanners get it even when they are not part of the pass.
    for (korvix::IFileSystemSearchController* s : {static_cast<korvix::IFileSystemSearchController*>(&ntfs),
                                                   static_cast<korvix::IFileSystemSearchController*>(&fat),
                                                   static_cast<korvix::IFileSystemSearchController*>(&raw)})
        s->SetRawFileSet(&files);
    pass.SetDevice(&disk);
    Quiet callback;
    const auto start = std::chrono::steady_clock::now();
    // Runs on the calling thread; a failed pass exits with 1 and prints nothing.
    if (!pass.RunHere(&callback)) return 1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // The list mode prints the numeric type id, not the extension, and skips the summary.
    if (mode == "list") {
        for (const auto& f : files)
            std::printf("%llu %d %llu\n", static_cast<unsigned long long>(f->startSector), f->fileType,
                        static_cast<unsigned long long>(f->size));
        return 0;
    }
    // Keyed by type id, so the summary comes out in ascending type order. The pair counts the
    // files found and those with a nonzero size.
    std::map<int, std::pair<uint64_t, uint64_t>> perType;  // files, of them sized
    for (const auto& f : files) {
        auto& [count, sized] = perType[f->fileType];
        ++count;
        sized += f->size != 0;
    }
    for (const auto& [type, counts] : perType) {
        const korvix::RawTypeEntry* entry = korvix::FindRawType(type);
        // A type id missing from the registry is printed with "-" in place of its extension.
        std::printf("type %2d %-5s %8llu found %8llu sized\n", type,
                    entry ? std::string(entry->extension).c_str() : "-", static_cast<unsigned long long>(counts.first),
                    static_cast<unsigned long long>(counts.second));
    }
    // Speed is the whole image's size over the pass's time, whatever the scanners read: 1000 MB in
    // 2.5 s prints 400 MB/s.
    const double mb = static_cast<double>(disk.GetSectorCount()) * korvix::kSectorSize / 1e6;
    std::printf("%s: %llu files, %.0f MB in %.2f s, %.0f MB/s\n", all ? "all scanners" : "raw scanner",
                static_cast<unsigned long long>(files.size()), mb, seconds, mb / seconds);
    return 0;
}
