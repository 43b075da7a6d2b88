// SPDX-License-Identifier: GPL-3.0-or-later
// korvix recover DEVICE SOURCE --to DIR: recovers the files of a volume.
// korvix recover DEVICE --auto --to DIR: recovers every volume with files
// that the table, the quick search or else the full scan finds, each into a
// folder of its own.
#include <iostream>

#include "cli/BuildProgress.h"
#include "cli/Command.h"
#include "cli/FullScanProgress.h"
#include "cli/LogSetup.h"
#include "cli/Output.h"
#include "cli/RecoverProgress.h"
#include "cli/SearchFilterOptions.h"
#include "cli/VolumeSourceOptions.h"
#include "core/AutoRecovery.h"
#include "core/FileCondition.h"
#include "core/Recovery.h"
#include "fs/ntfs/NodeRecordAccess.h"
#include "recover/DestinationChecks.h"

namespace korvix::cli {
namespace {

// CLI11 fills these from the command line; the run lambda owns them through a shared_ptr.
struct RecoverOptions {
    VolumeSourceOptions source;
    std::string to;
    std::string mask;
    bool json = false;
    bool deletedOnly = false;
    bool allowSameDisk = false;
    bool autoMode = false;
    bool noFullScan = false;  // --auto without the whole-disk read
    bool streams = false;     // named data streams too, beside their files
    std::string only;         // --only good|readable
    SearchFilterOptions search;
    // Empty until the run lambda calls BuildSearchFilter, which happens before either run mode
    // starts.
    std::vector<SearchCriteria> criteria;  // compiled from `search` before the run
};

// The request for one volume: the filters applied to its tree, then the
// destination checks and the job.
core::RecoveryRequest Request(CFileSystemNode& top, IStorageDev* source, const RecoverOptions& options,
                              RecoverProgress& progress, core::CFileConditions& conditions) {
    // The request only borrows `source`, `top`, `progress` and `conditions`; the caller must keep
    // them alive until RecoverFiles returns.
    core::RecoveryRequest request;
    request.source = source;
    request.volume = &top;
    request.destination = options.to;
    // The base selector combines the mask, the deleted-only flag and the compiled search criteria.
    request.select = core::MakeFileSelector({options.mask, options.deletedOnly, options.criteria});
    // IsMember limits --only to "good" and "readable", so the empty default is the only other
    // value and maps to Any.
    const core::ConditionFilter only = options.only == "good"       ? core::ConditionFilter::Good
                                       : options.only == "readable" ? core::ConditionFilter::Readable
                                                                    : core::ConditionFilter::Any;
    // The wrapper runs the base selector first and looks up a file's condition only for files it
    // accepts. `conditions` is captured by reference.
    if (only != core::ConditionFilter::Any)
        request.select = [takes = std::move(request.select), only, &conditions](const CFileNode& file,
                                                                                const std::string& path) {
            return takes(file, path) && core::PassesConditionFilter(conditions.Of(file), only);
        };
    request.allowOnSource = options.allowSameDisk;
    request.progress = &progress;
    request.pump = progress.Pump();
    return request;
}

// Why a recovery that did not run stopped, in words; empty when it ran.
std::string NotRunMessage(const core::RecoveryOutcome& outcome, const RecoverOptions& options) {
    // Done and Cancelled give an empty string; callers ask only when Ran() is false. The trailing
    // return covers a status value outside the listed cases.
    switch (outcome.status) {
        case core::RecoveryStatus::Done:
        case core::RecoveryStatus::Cancelled: return {};
        case core::RecoveryStatus::NothingSelected: return "nothing to recover: no file matches";
        case core::RecoveryStatus::DestinationRefused: return outcome.destination.message;
        case core::RecoveryStatus::DestinationOnSource:
            return "the destination is on the disk being recovered; writing there can destroy the files you want "
                   "back (give --allow-same-disk to write there anyway)";
        case core::RecoveryStatus::NotStarted: return "cannot start the recovery into " + options.to;
    }
    return {};
}

// Also with --json: a script that only reads standard output must still be
// able to tell a person that files are missing.
void ReportFailedFiles(int failed) {
    // The log path is empty when no log was set up, and the hint about the log is then omitted.
    if (!failed) return;
    const std::string& log = CommandLineLogPath();
    std::cerr << "korvix: " << failed << " file" << (failed == 1 ? "" : "s") << " could not be written"
              << (log.empty() ? "" : "; the log names them: " + ForTerminal(log)) << '\n';
}

void ReportIncomplete(int incomplete) {
    if (incomplete)
        std::cout << incomplete
                  << " of them are incomplete: written whole, with zeros where the disk could not be read (the log "
                     "names each file and its zero byte ranges)\n";
}

void ReportOverwritten(int overwritten) {
    if (overwritten)
        std::cout << overwritten
                  << " of them may hold other data: a newer volume uses their clusters, so what was read there may be "
                     "its files (the log names each file)\n";
}

// The conditions of the files chosen (counted before saving), as a JSON object by name.
nlohmann::ordered_json ConditionsJson(const core::FileConditionCounts& counts) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    // Counts are indexed by FileCondition value, and every condition becomes a key, zero counts
    // included, unlike the text summary.
    for (size_t i = 0; i < counts.size(); ++i) j[core::FileConditionName(static_cast<core::FileCondition>(i))] = counts[i];
    return j;
}

void ReportConditions(const core::FileConditionCounts& counts) {
    std::string text;
    for (size_t i = 0; i < counts.size(); ++i) {
        // Zero counts are skipped: counts 5, 0, 2 print "5 A, 2 C", where A and C are the names of
        // conditions 0 and 2.
        if (!counts[i]) continue;
        text += (text.empty() ? "" : ", ") + std::to_string(counts[i]) + " " +
                core::FileConditionName(static_cast<core::FileCondition>(i));
    }
    if (!text.empty()) std::cout << "Condition of the files saved: " << text << '\n';
}

void ReportEncryptedRawStreams(int count) {
    if (count) std::cout << count << " " << kMessageEncryptedRawStream << '\n';
}

// Opens the volume tree under a progress display of its own. It adds named stream nodes if asked,
// recovers, then reports as JSON or text. The exit status is kExitFailed if the run was cancelled
// or any file failed, even though other files were written.
int RunRecover(const RecoverOptions& options, const GlobalOptions& global) {
    std::string error;
    std::unique_ptr<core::OpenedVolume> volume;
    {
        BuildProgress progress(global.quiet || options.json);
        volume = OpenVolumeTree(options.source, progress, error, global.quiet || options.json);
    }
    if (!volume) return Fail(error);
    // IsFileSystemNode must return 1 before the static_cast to CFileSystemNode two lines below is
    // valid.
    if (volume->tree->IsFileSystemNode() != 1) return Fail("the volume's tree has no volume node");
    // Stream nodes need a source device, so without one --streams silently adds nothing.
    if (options.streams && volume->source) (void)AddNamedStreamNodes(volume->tree.get(), *volume->source);
    auto& top = static_cast<CFileSystemNode&>(*volume->tree);
    core::RecoveryOutcome outcome;
    // Declared outside the progress scope because the condition filter in the request refers to it
    // for the whole RecoverFiles call.
    core::CFileConditions conditions(volume->source);
    {
        RecoverProgress progress(global.quiet || options.json);
        outcome = core::RecoverFiles(Request(top, volume->source, options, progress, conditions));
    }
    // A recovery that never ran fails with the reason NotRunMessage gives.
    if (!outcome.Ran()) return Fail(NotRunMessage(outcome, options));
    const bool cancelled = outcome.status == core::RecoveryStatus::Cancelled;

    if (options.json) {
        nlohmann::ordered_json doc;
        doc["folder"] = outcome.folder;
        doc["written"] = outcome.written;
        doc["failed"] = outcome.failed;
        doc["incomplete"] = outcome.incomplete;
        doc["encrypted_raw_streams"] = outcome.encryptedRawStreams;
        doc["cancelled"] = cancelled;
        doc["bytes"] = outcome.bytes;
        doc["overwritten"] = outcome.overwritten;
        doc["conditions"] = ConditionsJson(outcome.conditions);
        PrintJson(doc);
    } else {
        // Failed files are not in the total: 10 written, 2 incomplete and 1 overwritten print
        // "Recovered 13 files".
        std::cout << "Recovered " << outcome.written + outcome.incomplete + outcome.overwritten << " files ("
                  << FormatSize(outcome.bytes) << ") into " << outcome.folder << '\n';
        ReportIncomplete(outcome.incomplete);
        ReportOverwritten(outcome.overwritten);
        ReportEncryptedRawStreams(outcome.encryptedRawStreams);
        if (cancelled) std::cout << "Cancelled: the files written so far stay.\n";
        // Last, so that the lines scripts already read keep their places.
        ReportConditions(outcome.conditions);
    }
    // Written to standard error in both modes, after the summary on standard output.
    ReportFailedFiles(outcome.failed);
    return cancelled || outcome.failed ? kExitFailed : kExitOk;
}

// Any origin not listed, including one with no volumes, reads "none".
const char* OriginName(core::AutoVolumes::Origin origin) {
    switch (origin) {
        case core::AutoVolumes::Origin::Table: return "partition table";
        case core::AutoVolumes::Origin::Lost: return "quick search";
        case core::AutoVolumes::Origin::FullScan: return "full scan";
        case core::AutoVolumes::Origin::Raw: return "signature search";
        default: return "none";
    }
}

// Refuses options that pick a volume and needs exactly one device with at most one map. It applies
// the scan options, finds the volumes, and recovers each into its own folder. A volume with no
// matching files is skipped, but any other run that does not start aborts the command, even after
// earlier volumes were written.
int RunAutoRecover(const RecoverOptions& options, const GlobalOptions& global) {
    const VolumeSourceOptions& s = options.source;
    if (s.at || s.volume || s.dynamic || s.lost || !s.found.empty())
        return Fail("--auto chooses the volumes itself: give no --at, --volume, --dynamic, --lost or --found");
    if (s.devices.size() != 1) return Fail("--auto takes one DEVICE");
    if (s.maps.size() > 1) return Fail("one DEVICE takes one --map");
    const bool quiet = global.quiet || options.json;
    std::string error;
    // The scan options count here as with any other SOURCE.
    if (!ApplyRawOptions(s.rawOptions, GetScanSettings(), error)) return Fail(error);
    ApplyBadAreaOptions(s.badAreas, GetScanSettings());
    core::AutoVolumes found;
    {
        BuildProgress progress(quiet);
        FullScanProgress scanProgress(quiet);
        // Advice about read errors is set up only when the device is a block device, not for
        // images.
        if (IsBlockDevice(s.devices[0])) scanProgress.AdviseOnErrors(s.devices[0]);
        // --no-full-scan turns the whole-disk read off; the table and quick search still run.
        const core::JobStatus status = core::FindVolumesToRecover(
            s.devices[0], {s.firstSector, s.lastSector}, GetScanSettings(), scanProgress, progress,
            progress.Pump(scanProgress),
            found, error, !options.noFullScan, s.stateFile, s.sectorSize, s.maps.empty() ? "" : s.maps[0]);
        // Finish comes before the rescue maps are noted and before any error is printed, so the
        // scan's progress line is cleared first. Maps are noted even when the search failed.
        scanProgress.Finish();
        for (const core::OpenedDevice& device : found.set.devices) NoteRescueMap(device);
        if (status != core::JobStatus::Done) return Fail(error);
    }
    // A search that completed but found no volume with files is still a failure.
    if (found.volumes.empty()) return Fail("no files found on " + s.devices[0]);

    nlohmann::ordered_json doc;
    doc["origin"] = OriginName(found.origin);
    doc["volumes"] = nlohmann::ordered_json::array();
    core::RecoveryTotals totals;
    for (auto& v : found.volumes) {
        if (options.streams && v.source) (void)AddNamedStreamNodes(&*v.tree, *v.source);
        core::RecoveryOutcome outcome;
        core::CFileConditions conditions(v.source);
        {
            RecoverProgress progress(quiet);
            outcome = core::RecoverFiles(Request(*v.tree, v.source, options, progress, conditions));
        }
        // A volume where nothing matches is skipped so the remaining volumes still run. If every
        // volume skips, the empty check after the loop fails the command.
        if (outcome.status == core::RecoveryStatus::NothingSelected) continue;
        if (!outcome.Ran()) return Fail(NotRunMessage(outcome, options));
        totals.Add(outcome);

        nlohmann::ordered_json j;
        j["folder"] = outcome.folder;
        j["written"] = outcome.written;
        j["failed"] = outcome.failed;
        j["incomplete"] = outcome.incomplete;
        j["found_by"] = OriginName(v.origin);
        j["overwritten"] = outcome.overwritten;
        doc["volumes"].push_back(j);
        // After a cancelled volume the loop stops, but that volume's partial results are still
        // listed and counted.
        if (totals.cancelled) break;
    }
    if (doc["volumes"].empty()) return Fail("nothing to recover: no file matches");
    doc["written"] = totals.written;
    doc["failed"] = totals.failed;
    doc["incomplete"] = totals.incomplete;
    doc["encrypted_raw_streams"] = totals.encryptedRawStreams;
    doc["cancelled"] = totals.cancelled;
    doc["bytes"] = totals.bytes;
    doc["overwritten"] = totals.overwritten;
    doc["conditions"] = ConditionsJson(totals.conditions);
    if (options.json) {
        PrintJson(doc);
    } else {
        // Per-volume totals, as in the single-volume case, add written, incomplete and overwritten
        // files.
        std::cout << "Found " << doc["volumes"].size() << " volume" << (doc["volumes"].size() == 1 ? "" : "s")
                  << " through the " << OriginName(found.origin) << '\n';
        for (const auto& j : doc["volumes"])
            std::cout << "Recovered " << j["written"].get<int>() + j["incomplete"].get<int>() + j["overwritten"].get<int>()
                      << " files into "
                      << ForTerminal(j["folder"].get<std::string>()) << " (found by the "
                      << j["found_by"].get<std::string>() << ")\n";
        std::cout << "In all " << totals.written + totals.incomplete + totals.overwritten << " files ("
                  << FormatSize(totals.bytes) << ")\n";
        ReportIncomplete(totals.incomplete);
        ReportOverwritten(totals.overwritten);
        ReportEncryptedRawStreams(totals.encryptedRawStreams);
        if (totals.cancelled) std::cout << "Cancelled: the files written so far stay.\n";
        ReportConditions(totals.conditions);
    }
    // Failed files across all volumes are reported once, with their total.
    ReportFailedFiles(totals.failed);
    return totals.cancelled || totals.failed ? kExitFailed : kExitOk;
}

}  // namespace

// Registers "recover" with both modes behind one subcommand; --auto picks RunAutoRecover at run
// time.
void AddRecoverCommand(CLI::App& app, const GlobalOptions& global, CommandList& commands) {
    auto options = std::make_shared<RecoverOptions>();
    CLI::App* sub = app.add_subcommand("recover", "Copy the files of a volume to a folder on another drive");
    AddVolumeSourceOptions(sub, options->source);
    sub->add_option("--to", options->to, "Existing destination folder (absolute path)")->required();
    sub->add_flag("--auto", options->autoMode,
                  "Find the volumes yourself: the table's, the lost ones, the full scan's suggested ones that hold "
                  "other files, else the files found by their contents");
    sub->add_flag("--no-full-scan", options->noFullScan,
                  "With --auto: only the table and the quick search, never reading the whole disk");
    sub->add_option("--mask", options->mask, "Only files whose name (or path, with a /) matches this glob");
    sub->add_flag("--deleted-only", options->deletedOnly, "Only deleted files");
    sub->add_flag("--streams", options->streams,
                  "NTFS: write each file's named data streams too, beside it as FILE%3ASTREAM");
    sub->add_option("--only", options->only,
                    "Only files in this condition: good (nothing against them) or readable (no sector known "
                    "unreadable)")
        ->check(CLI::IsMember({"good", "readable"}));
    sub->add_flag("--allow-same-disk", options->allowSameDisk, "Allow a destination on the disk being recovered");
    sub->add_flag("--json", options->json, "Print one JSON summary");
    AddSearchFilterOptions(sub, options->search);
    commands.push_back({sub, [options, &global] {
                            std::string error;
                            // The search filter is compiled before either mode runs, so a bad
                            // filter fails before any device is opened.
                            if (!BuildSearchFilter(options->search, options->criteria, error)) return Fail(error);
                            return options->autoMode ? RunAutoRecover(*options, global) : RunRecover(*options, global);
                        }});
}

}  // namespace korvix::cli
