// SPDX-License-Identifier: GPL-3.0-or-later
// korvix quick-scan DEVICE [--json]: the quick search for partitions that the
// disk's table no longer lists. Each one opens with 'files/recover --lost N'.
#include <iostream>

#include "cli/BuildProgress.h"
#include "cli/Command.h"
#include "cli/Output.h"
#include "cli/VolumeSourceOptions.h"
#include "core/DeviceArgument.h"
#include "core/JobStatus.h"
#include "core/LostPartitionScan.h"
#include "platform/Utf.h"

namespace korvix::cli {
namespace {

// CLI11 fills this from the command line; it is kept alive by the run lambda through a shared_ptr.
struct QuickScanOptions {
    std::string device;
    bool json = false;
    uint32_t sectorSize = 0;
    std::vector<std::string> maps;
};

// Opens one device with at most one rescue map and runs the quick search inside a progress scope.
// The document of lost partitions is built first, then printed as JSON or rendered as text from
// the same document.
int RunQuickScan(const QuickScanOptions& options, const GlobalOptions& global) {
    std::string error;
    if (options.maps.size() > 1) return Fail("one DEVICE takes one --map");
    core::OpenedDevice opened =
        core::OpenDeviceArgument(options.device, error, options.sectorSize, options.maps.empty() ? "" : options.maps[0]);
    if (!opened.disk) return Fail(error);
    NoteRescueMap(opened);
    QuickSearchResult result;
    {
        // --json also silences the progress display, besides --quiet. The block scope destroys the
        // display, clearing its line, before any result is printed.
        BuildProgress progress(global.quiet || options.json);
        result = core::SearchLostPartitions(*opened.disk, progress, progress.Pump(), opened.tableSectorSize);
    }
    // A search that could not start is reported before a cancelled one.
    if (result.failed) return Fail("the quick search could not start");
    if (result.cancelled) return Fail(core::kCancelledMessage);

    nlohmann::ordered_json doc;
    doc["lost"] = nlohmann::ordered_json::array();
    int index = 0;
    for (const LostPartitionRecord& r : result.lost) {
        nlohmann::ordered_json j;
        j["index"] = ++index;
        j["start"] = r.startSector;
        j["sectors"] = r.sectorCount;
        j["fs"] = FileSystemTypeName(r.fileSystem);
        // Trailing spaces and tabs of the label are dropped here, so JSON and text both get the
        // trimmed form.
        j["label"] = TrimRight(Utf16ToUtf8(r.label));
        doc["lost"].push_back(j);
    }
    // "probed" counts the sectors the search examined, whether or not any lost partition was
    // found.
    doc["probed"] = result.probed;
    if (options.json) {
        PrintJson(doc);
        return kExitOk;
    }
    std::cout << opened.path << ": " << result.probed << " sectors probed, " << result.lost.size()
              << " lost partition" << (result.lost.size() == 1 ? "" : "s") << '\n';
    for (const auto& j : doc["lost"]) {
        char line[160];
        // Same column layout as the partitions listing, except the file system column is 6 wide
        // instead of 7.
        std::snprintf(line, sizeof line, "%3d  start %12llu  %12llu sectors  %-10s  %-6s  ", j["index"].get<int>(),
                      static_cast<unsigned long long>(j["start"].get<uint64_t>()),
                      static_cast<unsigned long long>(j["sectors"].get<uint64_t>()),
                      FormatSize(j["sectors"].get<uint64_t>() * kSectorSize).c_str(),
                      j["fs"].get<std::string>().c_str());
        std::cout << line << ForTerminal(j["label"].get<std::string>()) << '\n';
    }
    // N is the 1-based index printed in the first column.
    if (!result.lost.empty()) std::cout << "Open one with: korvix files " << options.device << " --lost N\n";
    return kExitOk;
}

}  // namespace

// `global` is captured by reference; it is the GlobalOptions in main, which lives until the
// command has run.
void AddQuickScanCommand(CLI::App& app, const GlobalOptions& global, CommandList& commands) {
    auto options = std::make_shared<QuickScanOptions>();
    CLI::App* sub = app.add_subcommand("quick-scan", "Search for lost FAT and NTFS partitions (a few sectors per cylinder)");
    sub->add_option("DEVICE", options->device, "Block device, disk image, or disk:N")->required();
    AddSectorSizeOption(sub, options->sectorSize);
    AddMapOption(sub, options->maps);
    sub->add_flag("--json", options->json, "Print one JSON document");
    commands.push_back({sub, [options, &global] { return RunQuickScan(*options, global); }});
}

}  // namespace korvix::cli
