// SPDX-License-Identifier: GPL-3.0-or-later
// korvix files DEVICE --at SECTOR [--json] [--deleted-only] [--streams] [filters]:
// the directory tree of a volume, deleted files included; with the file
// search's filters (--name, --type, sizes, dates) only the files that pass them.
// Each file carries its condition: whether its clusters are in use again or
// its sectors known unreadable.
#include <ctime>
#include <iostream>

#include "cli/BuildProgress.h"
#include "cli/Command.h"
#include "cli/Output.h"
#include "cli/SearchFilterOptions.h"
#include "cli/VolumeSourceOptions.h"
#include "fs/ntfs/NTFSFileProperties.h"
#include "fs/ntfs/NodeRecordAccess.h"
#include "core/FileCondition.h"
#include "core/FileContentCheck.h"
#include "core/Recovery.h"
#include "fs/tree/TreeListing.h"
#include "fs/tree/TreeOps.h"
#include "platform/FileTime.h"
#include "platform/Utf.h"

namespace korvix::cli {
namespace {

struct FilesOptions {
    VolumeSourceOptions source;
    bool json = false;
    bool deletedOnly = false;
    bool streams = false;
    bool checkContent = false;
    SearchFilterOptions search;
};

// A FILETIME as "2026-12-13T14:30:00" (the value's own clock: FAT times carry
// no time zone), or null when unknown.
nlohmann::ordered_json TimeValue(uint64_t filetime, bool valid) {
    if (!valid || filetime == 0) return nullptr;
    const time_t seconds = FileTimeToTimespec(filetime).tv_sec;
    std::tm tm{};
    if (!gmtime_r(&seconds, &tm)) return nullptr;
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    return text;
}

nlohmann::ordered_json Describe(const CFileNode* node, const std::string& path,
                                const core::FileConditionReport* condition, const ContentVerdict* content) {
    const IFileProperties& p = *node->GetProperties();
    const int valid = p.GetValidFields();
    const uint16_t attributes = p.GetAttributes();
    nlohmann::ordered_json j;
    j["path"] = path;
    j["size"] = p.GetSize();
    j["dir"] = p.IsDirectory();
    j["deleted"] = (p.GetState() & kStateDeleted) != 0;
    j["raw"] = (p.GetState() & kStateFoundBySignature) != 0;
    j["compressed"] = (attributes & kAttrCompressed) != 0;
    j["encrypted"] = (attributes & kAttrEncrypted) != 0;
    j["mtime"] = TimeValue(p.GetModificationTime(), valid & kValidModificationTime);
    j["ctime"] = TimeValue(p.GetCreationTime(), valid & kValidCreationTime);
    j["atime"] = TimeValue(p.GetAccessTime(), valid & kValidAccessTime);
    // NTFS: the record behind the entry; hard links list one record under
    // several paths, each with the same record and its count of names.
    if (const auto* ntfs = dynamic_cast<const CNTFSFileProperties*>(&p); ntfs && ntfs->GetRecordNumber() >= 0) {
        j["record"] = ntfs->GetRecordNumber();
        j["links"] = ntfs->GetLinkCount();
        // A named data stream (--streams): "path" is "file:stream".
        if (!ntfs->GetStreamName().empty()) j["stream"] = Utf16ToUtf8(ntfs->GetStreamName());
    }
    j["state"] = p.GetState();
    if (condition) {
        j["condition"] = core::FileConditionName(condition->condition);
        if (condition->overwrittenBytes) j["overwritten_bytes"] = condition->overwrittenBytes;
        if (condition->unreadableBytes) j["unreadable_bytes"] = condition->unreadableBytes;
    }
    if (content) j["content"] = ContentVerdictName(*content);
    return j;
}

// After a file's path: nothing for a good file, else "  [partly overwritten 40%]".
std::string ConditionNote(const core::FileConditionReport& c, uint64_t size) {
    if (c.condition == core::FileCondition::Good) return {};
    const uint64_t bytes = c.overwrittenBytes ? c.overwrittenBytes : c.unreadableBytes;
    std::string note = std::string("  [") + core::FileConditionName(c.condition);
    if (size > 0 && bytes > 0) note += " " + std::to_string(static_cast<int>(static_cast<double>(bytes) * 100.0 / static_cast<double>(size))) + "%";
    return note + "]";
}

int RunFiles(const FilesOptions& options, const GlobalOptions& global) {
    std::string error;
    core::FileFilter filter;
    filter.deletedOnly = options.deletedOnly;
    if (!BuildSearchFilter(options.search, filter.search, error)) return Fail(error);
    // The search's results are files: with a search filter, folders are not listed.
    const bool searching = !filter.search.empty();
    const core::FileSelector takes = core::MakeFileSelector(filter);
    BuildProgress progress(global.quiet || options.json);
    std::unique_ptr<core::OpenedVolume> volume = OpenVolumeTree(options.source, progress, error, global.quiet || options.json);
    if (!volume) return Fail(error);
    if (options.streams && volume->source) (void)AddNamedStreamNodes(volume->tree.get(), *volume->source);
    const CFileNode* tree = volume->tree.get();
    core::CFileConditions conditions(volume->source);
    std::unique_ptr<core::CContentChecker> checker;
    if (options.checkContent) checker = std::make_unique<core::CContentChecker>(volume->source);

    // Streamed: each entry is printed as it is reached, nothing is kept.
    ForEachNodeBelow(tree, [&](const CFileNode* node, const std::string& path) {
        const IFileProperties* p = node->GetProperties();
        if (!p) return;
        if (p->IsDirectory() ? searching || (options.deletedOnly && !(p->GetState() & kStateDeleted))
                             : !takes(*node, path))
            return;
        core::FileConditionReport condition;
        ContentVerdict content = ContentVerdict::NotChecked;
        if (!p->IsDirectory()) {
            condition = conditions.Of(*node);
            if (checker) {
                // Sectors that failed now join those known unreadable before.
                const core::ContentCheckResult checked = checker->Check(*node);
                content = checked.verdict;
                condition.unreadableBytes = std::min(p->GetSize(), std::max(condition.unreadableBytes, checked.unreadableBytes));
                condition.condition = core::DecideCondition(condition.overwrittenBytes, condition.unreadableBytes,
                                                            p->GetSize(), (p->GetState() & kStateOverwritten) != 0);
            }
        }
        if (options.json) {
            PrintJson(Describe(node, path, p->IsDirectory() ? nullptr : &condition,
                               p->IsDirectory() || !checker ? nullptr : &content));
            return;
        }
        const auto mtime = TimeValue(p->GetModificationTime(), p->GetValidFields() & kValidModificationTime);
        char line[64];
        std::snprintf(line, sizeof line, "%c%c %14llu  %-19s  ", p->IsDirectory() ? 'd' : '-',
                      (p->GetState() & kStateDeleted) ? 'x' : ' ', static_cast<unsigned long long>(p->GetSize()),
                      mtime.is_null() ? "" : mtime.get<std::string>().c_str());
        std::cout << line << ForTerminal(path) << (p->IsDirectory() ? "/" : "") << ConditionNote(condition, p->GetSize())
                  << (content == ContentVerdict::Damaged ? "  [content damaged]" : "") << '\n';
    });
    return kExitOk;
}

}  // namespace

void AddFilesCommand(CLI::App& app, const GlobalOptions& global, CommandList& commands) {
    auto options = std::make_shared<FilesOptions>();
    CLI::App* sub = app.add_subcommand("files", "List the files and folders of a volume, deleted ones included");
    AddVolumeSourceOptions(sub, options->source);
    sub->add_flag("--json", options->json, "JSON Lines: one object per file or folder");
    sub->add_flag("--deleted-only", options->deletedOnly, "Only deleted files and folders");
    sub->add_flag("--streams", options->streams,
                  "NTFS: list each file's named data streams too, as FILE:STREAM with their size");
    sub->add_flag("--check-content", options->checkContent,
                  "Read each file as its recovery would and check its structure (JPEG, PNG, GIF, ZIP and Office, PDF, "
                  "MP3, OLE): \"content\" is valid, damaged or not checked");
    AddSearchFilterOptions(sub, options->search);
    commands.push_back({sub, [options, &global] { return RunFiles(*options, global); }});
}

}  // namespace korvix::cli
