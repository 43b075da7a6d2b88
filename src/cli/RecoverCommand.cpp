// SPDX-License-Identifier: GPL-3.0-or-later
// korvix recover DEVICE SOURCE --to DIR: recovers the files of a volume.
// korvix recover DEVICE --auto --to DIR: recovers every volume with files
// that the table, the quick search or else the full scan finds, each into a
// folder of its own.
#include <fnmatch.h>

#include <deque>
#include <iostream>

#include "cli/BuildProgress.h"
#include "cli/Command.h"
#include "cli/FullScanProgress.h"
#include "cli/LogSetup.h"
#include "cli/Output.h"
#include "cli/RecoverProgress.h"
#include "cli/VolumeSourceOptions.h"
#include "core/AutoRecovery.h"
#include "fs/tree/TreeOps.h"
#include "platform/Utf.h"
#include "recover/DestinationChecks.h"
#include "recover/RecoverJobs.h"

namespace korvix::cli {
namespace {

struct RecoverOptions {
    VolumeSourceOptions source;
    std::string to;
    std::string mask;
    bool json = false;
    bool deletedOnly = false;
    bool allowSameDisk = false;
    bool autoMode = false;
};

// Checks the files that the filters keep, then settles the folders' states.
void CheckSelection(CFileNode* top, const RecoverOptions& options) {
    std::deque<std::pair<CFileNode*, std::string>> queue{{top, ""}};
    while (!queue.empty()) {
        auto [node, path] = queue.front();
        queue.pop_front();
        for (CFileNode* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
            IFileProperties* props = child->GetProperties();
            if (!props) continue;
            const std::string name = Utf16ToUtf8(props->GetName());
            const std::string childPath = path.empty() ? name : path + "/" + name;
            if (props->IsDirectory()) {
                props->SetCheckState(kUnchecked);
                queue.emplace_back(child, childPath);
                continue;
            }
            bool keep = !options.deletedOnly || (props->GetState() & kStateDeleted);
            if (keep && !options.mask.empty()) {
                const std::string& subject = options.mask.find('/') != std::string::npos ? childPath : name;
                keep = ::fnmatch(options.mask.c_str(), subject.c_str(), FNM_CASEFOLD) == 0;
            }
            props->SetCheckState(keep ? kChecked : kUnchecked);
        }
    }
    RefreshCheckStates(top);
}

struct VolumeOutcome {
    int written = 0, failed = 0, incomplete = 0;
    bool cancelled = false;
    uint64_t bytes = 0;
    std::string folder;
    int encryptedRawStreams = 0;  ///< encrypted files written as raw backup streams
};

// Filters, checks the destination and recovers one volume's tree. False with
// `error` set when it cannot start; `skipped` when no file matches.
bool RecoverVolume(CFileSystemNode& top, IStorageDev* source, const RecoverOptions& options, bool quiet,
                   VolumeOutcome& outcome, bool& skipped, std::string& error) {
    CheckSelection(&top, options);
    skipped = !top.GetProperties() || top.GetProperties()->GetCheckState() == kUnchecked;
    if (skipped) return true;
    FileSelectionStats stats;
    top.GetSelectionStats(stats);
    const DestinationVerdict verdict = CheckRecoveryDestination(options.to, top, source);
    if (!verdict.ok) {
        error = verdict.message;
        return false;
    }
    if (verdict.askOnSource && !options.allowSameDisk) {
        error = "the destination is on the disk being recovered; writing there can destroy the files you want back "
                "(give --allow-same-disk to write there anyway)";
        return false;
    }
    RecoverProgress progress(quiet);
    progress.SetTotals(static_cast<int>(stats.checkedFiles), stats.checkedSize);
    RecoverTreeJob job;
    if (!RecoverTree(&progress, source, &top, options.to, job, progress.Pump())) {
        error = "cannot start the recovery into " + options.to;
        return false;
    }
    outcome = {job.filesWritten, job.filesFailed, job.filesIncomplete, job.outcome == 2, progress.Bytes(), job.folder,
               static_cast<int>(verdict.encryptedAsRawStream)};
    return true;
}

// Also with --json: a script that only reads standard output must still be
// able to tell a person that files are missing.
void ReportFailedFiles(int failed) {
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

void ReportEncryptedRawStreams(int count) {
    if (count) std::cout << count << " " << kMessageEncryptedRawStream << '\n';
}

int RunRecover(const RecoverOptions& options, const GlobalOptions& global) {
    std::string error;
    std::unique_ptr<core::OpenedVolume> volume;
    {
        BuildProgress progress(global.quiet || options.json);
        volume = OpenVolumeTree(options.source, progress, error, global.quiet || options.json);
    }
    if (!volume) return Fail(error);
    if (volume->tree->IsFileSystemNode() != 1) return Fail("the volume's tree has no volume node");
    auto& top = static_cast<CFileSystemNode&>(*volume->tree);
    VolumeOutcome outcome;
    bool skipped = false;
    if (!RecoverVolume(top, volume->source, options, global.quiet || options.json, outcome, skipped, error))
        return Fail(error);
    if (skipped) return Fail("nothing to recover: no file matches");

    if (options.json) {
        nlohmann::ordered_json doc;
        doc["folder"] = outcome.folder;
        doc["written"] = outcome.written;
        doc["failed"] = outcome.failed;
        doc["incomplete"] = outcome.incomplete;
        doc["encrypted_raw_streams"] = outcome.encryptedRawStreams;
        doc["cancelled"] = outcome.cancelled;
        doc["bytes"] = outcome.bytes;
        PrintJson(doc);
    } else {
        std::cout << "Recovered " << outcome.written + outcome.incomplete << " files (" << FormatSize(outcome.bytes)
                  << ") into " << outcome.folder << '\n';
        ReportIncomplete(outcome.incomplete);
        ReportEncryptedRawStreams(outcome.encryptedRawStreams);
        if (outcome.cancelled) std::cout << "Cancelled: the files written so far stay.\n";
    }
    ReportFailedFiles(outcome.failed);
    return outcome.cancelled || outcome.failed ? kExitFailed : kExitOk;
}

const char* OriginName(core::AutoVolumes::Origin origin) {
    switch (origin) {
        case core::AutoVolumes::Origin::Table: return "partition table";
        case core::AutoVolumes::Origin::Lost: return "quick search";
        case core::AutoVolumes::Origin::FullScan: return "full scan";
        default: return "none";
    }
}

int RunAutoRecover(const RecoverOptions& options, const GlobalOptions& global) {
    const VolumeSourceOptions& s = options.source;
    if (s.at || s.volume || s.dynamic || s.lost || !s.found.empty())
        return Fail("--auto chooses the volumes itself: give no --at, --volume, --dynamic, --lost or --found");
    if (s.devices.size() != 1) return Fail("--auto takes one DEVICE");
    const bool quiet = global.quiet || options.json;
    std::string error;
    core::AutoVolumes found;
    {
        BuildProgress progress(quiet);
        FullScanProgress scanProgress(quiet);
        const bool ok = core::FindVolumesToRecover(s.devices[0], {s.firstSector, s.lastSector}, GetScanSettings(),
                                                   scanProgress, progress, progress.Pump(), found, error);
        scanProgress.Finish();
        if (!ok) return Fail(error);
    }
    if (found.volumes.empty()) return Fail("no files found on " + s.devices[0]);

    nlohmann::ordered_json doc;
    doc["origin"] = OriginName(found.origin);
    doc["volumes"] = nlohmann::ordered_json::array();
    int written = 0, failed = 0, incomplete = 0, encryptedRawStreams = 0;
    uint64_t bytes = 0;
    bool cancelled = false;
    for (auto& v : found.volumes) {
        VolumeOutcome outcome;
        bool skipped = false;
        if (!RecoverVolume(*v.tree, v.source, options, quiet, outcome, skipped, error)) return Fail(error);
        if (skipped) continue;
        written += outcome.written;
        failed += outcome.failed;
        incomplete += outcome.incomplete;
        encryptedRawStreams += outcome.encryptedRawStreams;
        bytes += outcome.bytes;
        nlohmann::ordered_json j;
        j["folder"] = outcome.folder;
        j["written"] = outcome.written;
        j["failed"] = outcome.failed;
        j["incomplete"] = outcome.incomplete;
        doc["volumes"].push_back(j);
        if (outcome.cancelled) {
            cancelled = true;
            break;
        }
    }
    if (doc["volumes"].empty()) return Fail("nothing to recover: no file matches");
    doc["written"] = written;
    doc["failed"] = failed;
    doc["incomplete"] = incomplete;
    doc["encrypted_raw_streams"] = encryptedRawStreams;
    doc["cancelled"] = cancelled;
    doc["bytes"] = bytes;
    if (options.json) {
        PrintJson(doc);
    } else {
        std::cout << "Found " << doc["volumes"].size() << " volume" << (doc["volumes"].size() == 1 ? "" : "s")
                  << " through the " << OriginName(found.origin) << '\n';
        for (const auto& j : doc["volumes"])
            std::cout << "Recovered " << j["written"].get<int>() + j["incomplete"].get<int>() << " files into "
                      << ForTerminal(j["folder"].get<std::string>()) << '\n';
        std::cout << "In all " << written + incomplete << " files (" << FormatSize(bytes) << ")\n";
        ReportIncomplete(incomplete);
        ReportEncryptedRawStreams(encryptedRawStreams);
        if (cancelled) std::cout << "Cancelled: the files written so far stay.\n";
    }
    ReportFailedFiles(failed);
    return cancelled || failed ? kExitFailed : kExitOk;
}

}  // namespace

void AddRecoverCommand(CLI::App& app, const GlobalOptions& global, CommandList& commands) {
    auto options = std::make_shared<RecoverOptions>();
    CLI::App* sub = app.add_subcommand("recover", "Copy the files of a volume to a folder on another drive");
    AddVolumeSourceOptions(sub, options->source);
    sub->add_option("--to", options->to, "Existing destination folder (absolute path)")->required();
    sub->add_flag("--auto", options->autoMode,
                  "Find the volumes yourself: the table's, else the lost ones, else the full scan's suggested ones");
    sub->add_option("--mask", options->mask, "Only files whose name (or path, with a /) matches this glob");
    sub->add_flag("--deleted-only", options->deletedOnly, "Only deleted files");
    sub->add_flag("--allow-same-disk", options->allowSameDisk, "Allow a destination on the disk being recovered");
    sub->add_flag("--json", options->json, "Print one JSON summary");
    commands.push_back({sub, [options, &global] {
                            return options->autoMode ? RunAutoRecover(*options, global) : RunRecover(*options, global);
                        }});
}

}  // namespace korvix::cli
