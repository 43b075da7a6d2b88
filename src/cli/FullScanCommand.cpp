// SPDX-License-Identifier: GPL-3.0-or-later
// korvix full-scan DEVICE [--json] [--all] [--first-sector S --last-sector E]
// [--state FILE]: reads the whole disk once and lists the FAT and NTFS
// partitions it could rebuild, ranked, the suggested ones first. Each one
// opens with 'files/recover --found N'. With --state the scan continues from
// FILE's last checkpoint, or lists a finished scan's results at once.
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>

#include "cli/Command.h"
#include "cli/FullScanProgress.h"
#include "cli/Output.h"
#include "cli/RawOptions.h"
#include "cli/VolumeSourceOptions.h"
#include "core/DeviceArgument.h"
#include "core/FullScan.h"
#include "core/ScanStateFile.h"
#include "platform/Utf.h"
#include "search/raw/RawTreeBuilder.h"
#include "search/raw/RawTypeRegistry.h"
#include "storage/RescueMap.h"

namespace korvix::cli {
namespace {

// Filled in by CLI11 through the bindings made in AddFullScanCommand, then read once by
// RunFullScan. lastSector starts at UINT64_MAX, so without --last-sector the range check in
// RunFullScan passes for any --first-sector, and that value goes to the scan unchanged.
struct FullScanOptions {
    std::string device;
    bool json = false;
    bool all = false;
    uint64_t firstSector = 0;
    uint64_t lastSector = UINT64_MAX;
    RawOptions raw;
    // A list rather than one path, so that RunFullScan can see a second --map and refuse it; only
    // the first entry is ever opened.
    std::vector<std::string> maps;
    BadAreaOptions badAreas;
    std::string mapOut;
    std::string stateFile;
    // Read only when stateFile is set. Per the option's help, 0 saves at every block.
    unsigned checkpointSeconds = 30;
};

/// Files found by signature per listed type, in the order of the type list:
/// only those that `files --raw` lists (a file whose size was not found is not).
nlohmann::ordered_json RawCounts(const RawFileSet& files, const ScanSettings& settings) {
    // Counts per numeric type id. The std::map only collects; the output order comes from the
    // registry loop below, not from the map's key order.
    std::map<int, uint64_t> counts;
    for (const auto& f : files)
        if (IsListedRawFile(*f, settings)) ++counts[f->fileType];
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    // Example: if the registry lists jpg before pdf and the set holds 3 listed pdf and 2 listed
    // jpg files, the result is {"jpg":2,"pdf":3}. Types with no listed file get no key, so an
    // empty object means nothing to show.
    for (const RawTypeEntry& e : RawTypeRegistry()) {
        if (counts[e.id] != 0) j[std::string(e.extension)] = counts[e.id];
    }
    return j;
}

// These key names are also read back when the text report prints its statistics line, so a renamed
// key must be renamed there too.
nlohmann::ordered_json Statistics(const ScanStatistics& s) {
    nlohmann::ordered_json j;
    j["fat_boot_records"] = s[kStatFatBootRecords];
    j["fat_folders"] = s[kStatFatFolders];
    j["ntfs_boot_records"] = s[kStatNtfsBootRecords];
    j["ntfs_file_records"] = s[kStatNtfsFileRecords];
    j["files_identified"] = s[kStatFilesIdentified];
    j["total_files_found"] = s[kStatTotalFilesFound];
    return j;
}

// Sums the count of each range, for example ranges of 8 and 16 sectors give 24; an empty list
// gives 0.
uint64_t SectorTotal(const std::vector<SectorRange>& ranges) {
    uint64_t total = 0;
    for (const SectorRange& r : ranges) total += r.count;
    return total;
}

// The sectors the scan could not read, in a rescue tool's map format: '-'
// tried and failed, '?' set aside and never tried.
bool WriteMapOut(const std::string& path, const core::FullScanSession& session, std::string& error) {
    const RescueMap map = RescueMap::FromUnreadable(session.DiskSectors(), session.Unreadable(), session.Untried());
    // Truncates any existing file, so a shorter map never leaves old lines behind.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << map.Format();
    out.close();
    // Tested after close(): a failed open or write leaves failbit set, so one check covers both.
    if (!out) {
        error = "cannot write the map " + path;
        return false;
    }
    return true;
}

// The steps run in a set order. The options are validated and the device is opened, then raw and
// bad-area settings go into the shared scan settings before the session is built from them, and
// the state file is set up before Run. The report is built as one JSON document, and the text
// output is printed from that same document.
int RunFullScan(const FullScanOptions& options, const GlobalOptions& global) {
    std::string error;
    if (options.maps.size() > 1) return Fail("one DEVICE takes one --map");
    core::OpenedDevice opened =
        core::OpenDeviceArgument(options.device, error, 0, options.maps.empty() ? "" : options.maps[0]);
    if (!opened.disk) return Fail(error);
    NoteRescueMap(opened);
    if (options.firstSector > options.lastSector) return Fail("--first-sector lies after --last-sector");
    // Raw options can be rejected and stop the command here; bad-area options are applied without
    // a failure path.
    if (!ApplyRawOptions(options.raw, GetScanSettings(), error)) return Fail(error);
    ApplyBadAreaOptions(options.badAreas, GetScanSettings());
    core::FullScanSession session(*opened.disk, GetScanSettings());
    // The state file and the disk's model and serial are handed to the session only with --state;
    // without it, nothing is checkpointed or reopened.
    if (!options.stateFile.empty()) {
        session.SetStateFile(options.stateFile, std::chrono::seconds(options.checkpointSeconds));
        auto [model, serial] = core::DiskModelAndSerial(opened.path);
        session.SetDeviceNames(std::move(model), std::move(serial));
    }
    bool ran = false;
    {
        // This scope ends the progress object before any result is printed, so its bar is finished
        // and its interrupt guard has ended. The bar is quiet with --json as well as with the
        // global quiet flag.
        FullScanProgress progress(global.quiet || options.json);
        // Failing-disk advice is armed only for a real device, never for an image file.
        if (!opened.disk->IsImageFile()) progress.AdviseOnErrors(opened.path);
        // The progress object is both the scan's callback and the source of the pump that redraws
        // the bar while Run works; the range is inclusive at both ends.
        ran = session.Run(progress, progress.Pump(), {options.firstSector, options.lastSector});
        progress.Finish();
    }
    if (!ran) return Fail(session.Error());
    // A state of the first version keeps no list of what could not be read:
    // a map of nothing would tell a rescue tool that all is well.
    if (!options.mapOut.empty() && !session.UnreadableKnown())
        return Fail("--map-out needs a scan that reads the disk: " + options.stateFile +
                    " holds a finished scan saved without its unreadable sectors");
    // A problem with the state file is only a warning: the results are still printed.
    if (!session.StateProblem().empty()) std::cerr << "korvix: warning: " << session.StateProblem() << '\n';
    if (!options.json && session.GetStateUse() == core::FullScanSession::StateUse::Continued)
        std::cout << "Continued the scan saved in " << ForTerminal(options.stateFile) << '\n';
    else if (!options.json && session.GetStateUse() == core::FullScanSession::StateUse::Reopened)
        std::cout << "The results of the finished scan saved in " << ForTerminal(options.stateFile) << '\n';
    // The map is written before the report, so a write failure ends the command with no listing
    // printed.
    if (!options.mapOut.empty() && !WriteMapOut(options.mapOut, session, error)) return Fail(error);

    nlohmann::ordered_json doc;
    doc["partitions"] = nlohmann::ordered_json::array();
    const SearchedPartitionList& partitions = session.Partitions();
    // index is the 1-based position in the full list, not in the filtered one. If only partitions
    // 1 and 3 are suggested, the listing shows 1 and 3, and those are the numbers --found takes.
    for (size_t i = 0; i < partitions.size(); ++i) {
        const CSearchedPartitionInfo& p = *partitions[i];
        if (!options.all && !p.suggested) continue;
        nlohmann::ordered_json j;
        j["index"] = i + 1;
        j["start"] = p.startSector;
        j["sectors"] = p.sectorCount;
        j["fs"] = FileSystemTypeName(p.fileSystemType);
        j["label"] = TrimRight(Utf16ToUtf8(p.GetLabel()));
        // Rounded to four decimals, for example 0.123456 becomes 0.1235.
        j["rank"] = std::round(p.rank * 10000) / 10000;
        j["suggested"] = p.suggested != 0;
        j["files_match"] = p.FilesMatch;
        j["folders_match"] = p.FoldersMatch;
        j["evidence"] = p.evidencePoints;
        doc["partitions"].push_back(j);
    }
    doc["statistics"] = Statistics(session.Statistics());
    // What could not be read: beside the scanners' counters, whose set stays as it was.
    doc["unreadable"] = {{"sectors", SectorTotal(session.Unreadable())},
                         {"areas", session.Unreadable().size()},
                         {"untried_sectors", SectorTotal(session.Untried())}};
    doc["raw_files"] = RawCounts(session.RawFiles(), GetScanSettings());
    // The key is present only when the scan was cancelled.
    if (session.WasCancelled()) doc["cancelled"] = true;
    if (options.json) {
        PrintJson(doc);
        // A cancelled scan still prints its partial results but exits with kExitFailed.
        return session.WasCancelled() ? kExitFailed : kExitOk;
    }
    if (session.WasCancelled()) std::cout << "Cancelled: the partitions found so far\n";
    if (session.WasCancelled() && !options.stateFile.empty())
        std::cout << "The scan's state is saved: the same command continues it\n";
    // This count is of every partition found and every suggested one, not of the lines listed
    // below, which --all decides.
    std::cout << ForTerminal(opened.path) << ": " << partitions.size() << " partition" << (partitions.size() == 1 ? "" : "s")
              << " found, " << session.Suggested().size() << " suggested\n";
    for (const auto& j : doc["partitions"]) {
        // snprintf truncates a formatted line that would overflow 200 bytes instead of writing
        // past the buffer.
        char line[200];
        // The rank is shown as a whole percent, rounded half up: a rank of 0.8765 gives 87.65 +
        // 0.5 = 88.15, which floors to 88.
        std::snprintf(line, sizeof line, "%3d %c start %12llu  %12llu sectors  %-10s  %-6s  rank %3d%%  ",
                      j["index"].get<int>(), j["suggested"].get<bool>() ? '*' : ' ',
                      static_cast<unsigned long long>(j["start"].get<uint64_t>()),
                      static_cast<unsigned long long>(j["sectors"].get<uint64_t>()),
                      FormatSize(j["sectors"].get<uint64_t>() * kSectorSize).c_str(), j["fs"].get<std::string>().c_str(),
                      static_cast<int>(std::floor(j["rank"].get<double>() * 100 + 0.5)));
        std::cout << line << ForTerminal(j["label"].get<std::string>()) << '\n';
    }
    const auto& s = doc["statistics"];
    std::cout << "FAT boot records " << s["fat_boot_records"] << ", FAT folders " << s["fat_folders"]
              << ", NTFS boot records " << s["ntfs_boot_records"] << ", NTFS file records " << s["ntfs_file_records"]
              << ", files identified " << s["files_identified"] << ", total files found " << s["total_files_found"]
              << '\n';
    const auto& u = doc["unreadable"];
    // The unreadable line is printed only when some sectors failed or were never tried.
    if (u["sectors"].get<uint64_t>() != 0 || u["untried_sectors"].get<uint64_t>() != 0) {
        std::cout << "Unreadable: " << u["sectors"] << " sectors in " << session.Unreadable().size()
                  << " area" << (session.Unreadable().size() == 1 ? "" : "s");
        if (u["untried_sectors"].get<uint64_t>() != 0) std::cout << ", " << u["untried_sectors"] << " sectors not tried";
        std::cout << (options.mapOut.empty() ? " (--map-out FILE lists them)" : " (listed in " + ForTerminal(options.mapOut) + ")")
                  << '\n';
    }
    // Printed only when at least one listed raw type was counted.
    if (!doc["raw_files"].empty()) {
        std::cout << "RAW files:";
        for (const auto& item : doc["raw_files"].items()) std::cout << ' ' << item.key() << ' ' << item.value();
        std::cout << "  (open with: korvix files " << options.device << " --raw)\n";
    }
    // The open hint appears only when at least one partition was listed.
    if (!doc["partitions"].empty()) std::cout << "Open with: korvix files " << options.device << " --found N[,M...]\n";
    return session.WasCancelled() ? kExitFailed : kExitOk;
}

}  // namespace

// The options live in a shared_ptr captured by the run lambda, so the addresses CLI11 writes into
// stay valid after this function returns. global is captured by reference and must outlive the
// command list.
void AddFullScanCommand(CLI::App& app, const GlobalOptions& global, CommandList& commands) {
    auto options = std::make_shared<FullScanOptions>();
    CLI::App* sub = app.add_subcommand("full-scan", "Read the whole disk once and rebuild damaged or formatted FAT and NTFS partitions");
    sub->add_option("DEVICE", options->device, "Block device, disk image, or disk:N")->required();
    sub->add_flag("--json", options->json, "Print one JSON document");
    sub->add_flag("--all", options->all, "List every partition found, not only the suggested ones");
    sub->add_option("--first-sector", options->firstSector, "Scan from this sector on");
    sub->add_option("--last-sector", options->lastSector, "Scan up to this sector (included)");
    AddRawOptions(sub, options->raw);
    AddMapOption(sub, options->maps);
    AddBadAreaOptions(sub, options->badAreas);
    sub->add_option("--map-out", options->mapOut,
                    "Write the sectors the scan could not read to FILE in GNU ddrescue's map format, so that a rescue "
                    "tool can retry exactly those");
    sub->add_option("--state", options->stateFile,
                    "Keep the scan's state in FILE: continue the scan saved there, or list its results at once when "
                    "it had finished");
    sub->add_option("--checkpoint-seconds", options->checkpointSeconds,
                    "With --state: seconds between checkpoints (30; 0 saves at every block)");
    commands.push_back({sub, [options, &global] { return RunFullScan(*options, global); }});
}

}  // namespace korvix::cli
