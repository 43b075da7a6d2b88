// SPDX-License-Identifier: GPL-3.0-or-later
// korvix recover DEVICE SOURCE --to DIR: recovers the files of a volume.
#include <fnmatch.h>

#include <deque>
#include <iostream>

#include "cli/BuildProgress.h"
#include "cli/Command.h"
#include "cli/LogSetup.h"
#include "cli/Output.h"
#include "cli/RecoverProgress.h"
#include "cli/VolumeSourceOptions.h"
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

int RunRecover(const RecoverOptions& options, const GlobalOptions& global) {
    std::string error;
    std::unique_ptr<core::OpenedVolume> volume;
    {
        BuildProgress progress(global.quiet || options.json);
        volume = OpenVolumeTree(options.source, progress, error);
    }
    if (!volume) return Fail(error);
    if (volume->tree->IsFileSystemNode() != 1) return Fail("the volume's tree has no volume node");
    auto& top = static_cast<CFileSystemNode&>(*volume->tree);
    CheckSelection(&top, options);
    if (!top.GetProperties() || top.GetProperties()->GetCheckState() == kUnchecked)
        return Fail("nothing to recover: no file matches");
    FileSelectionStats stats;
    top.GetSelectionStats(stats);

    IStorageDev* source = volume->source;
    const DestinationVerdict verdict = CheckRecoveryDestination(options.to, top, source);
    if (!verdict.ok) return Fail(verdict.message);
    if (verdict.askOnSource && !options.allowSameDisk)
        return Fail("the destination is on the disk being recovered; writing there can destroy the files you want back "
                    "(give --allow-same-disk to write there anyway)");

    RecoverProgress progress(global.quiet || options.json);
    progress.SetTotals(static_cast<int>(stats.checkedFiles), stats.checkedSize);
    RecoverTreeJob job;
    if (!RecoverTree(&progress, source, &top, options.to, job, progress.Pump()))
        return Fail("cannot start the recovery into " + options.to);
    const bool cancelled = job.outcome == 2;

    if (options.json) {
        nlohmann::ordered_json doc;
        doc["folder"] = job.folder;
        doc["written"] = job.filesWritten;
        doc["failed"] = job.filesFailed;
        doc["incomplete"] = job.filesIncomplete;
        doc["encrypted_raw_streams"] = verdict.encryptedAsRawStream;
        doc["cancelled"] = cancelled;
        doc["bytes"] = progress.Bytes();
        PrintJson(doc);
    } else {
        std::cout << "Recovered " << job.filesWritten + job.filesIncomplete << " files (" << FormatSize(progress.Bytes()) << ") into "
                  << job.folder << '\n';
        if (job.filesIncomplete)
            std::cout << job.filesIncomplete
                      << " of them are incomplete: written whole, with zeros where the disk could not be read (the log "
                         "names each file and its zero byte ranges)\n";
        if (verdict.encryptedAsRawStream)
            std::cout << verdict.encryptedAsRawStream << " " << kMessageEncryptedRawStream << '\n';
        if (cancelled) std::cout << "Cancelled: the files written so far stay.\n";
    }
    // Also with --json: a script that only reads standard output must still
    // be able to tell a person that files are missing.
    if (job.filesFailed) {
        const std::string& log = CommandLineLogPath();
        std::cerr << "korvix: " << job.filesFailed << " file" << (job.filesFailed == 1 ? "" : "s")
                  << " could not be written" << (log.empty() ? "" : "; the log names them: " + ForTerminal(log))
                  << '\n';
    }
    return cancelled || job.filesFailed ? kExitFailed : kExitOk;
}

}  // namespace

void AddRecoverCommand(CLI::App& app, const GlobalOptions& global, CommandList& commands) {
    auto options = std::make_shared<RecoverOptions>();
    CLI::App* sub = app.add_subcommand("recover", "Copy the files of a volume to a folder on another drive");
    AddVolumeSourceOptions(sub, options->source);
    sub->add_option("--to", options->to, "Existing destination folder (absolute path)")->required();
    sub->add_option("--mask", options->mask, "Only files whose name (or path, with a /) matches this glob");
    sub->add_flag("--deleted-only", options->deletedOnly, "Only deleted files");
    sub->add_flag("--allow-same-disk", options->allowSameDisk, "Allow a destination on the disk being recovered");
    sub->add_flag("--json", options->json, "Print one JSON summary");
    commands.push_back({sub, [options, &global] { return RunRecover(*options, global); }});
}

}  // namespace korvix::cli
