// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Recovery.h"

#include <fnmatch.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <unordered_set>
#include <utility>

#include "fs/tree/TreeOps.h"
#include "platform/Utf.h"

namespace korvix::core {
namespace {

// Counts the bytes written for the outcome and passes everything on to the
// front end's callback (when there is one). Called from the worker thread.
class CountingCallback final : public IFileRecoverCallback {
public:
    // `inner` may be null; each override then answers 0 instead of forwarding.
    explicit CountingCallback(IFileRecoverCallback* inner) : m_inner(inner) {}

    int SetTotals(int fileCount, uint64_t totalBytes) override {
        return m_inner ? m_inner->SetTotals(fileCount, totalBytes) : 0;
    }
    int FilesDone(int count) override { return m_inner ? m_inner->FilesDone(count) : 0; }
    int BytesDone(uint64_t bytes) override {
        m_bytes += bytes;
        return m_inner ? m_inner->BytesDone(bytes) : 0;
    }
    int SubtractBytes(uint32_t bytes) override {
        // The subtraction stops at zero: with 100 bytes counted, subtracting 300 leaves 0 rather
        // than a wrapped value.
        m_bytes -= std::min<uint64_t>(bytes, m_bytes);
        return m_inner ? m_inner->SubtractBytes(bytes) : 0;
    }
    int BeginFile(const char16_t* name) override { return m_inner ? m_inner->BeginFile(name) : 0; }
    int QueryCancel() override { return m_inner ? m_inner->QueryCancel() : 0; }
    int FileIncomplete(const char16_t* name) override { return m_inner ? m_inner->FileIncomplete(name) : 0; }

    [[nodiscard]] uint64_t Bytes() const { return m_bytes; }

private:
    IFileRecoverCallback* m_inner;  // non-owning, may be null
    // Atomic because the worker thread adds to it while the job runs; Bytes() is read by
    // RecoverFiles after RecoverTree returns.
    std::atomic<uint64_t> m_bytes{0};
};

}  // namespace

FileSelector MakeFileSelector(const FileFilter& filter) {
    // The filter is captured by value, so the selector does not depend on the caller's FileFilter
    // staying alive. The checks run in order: deleted state, then search criteria, then the glob.
    return [filter](const CFileNode& file, const std::string& path) {
        const IFileProperties& props = *file.GetProperties();
        if (filter.deletedOnly && !(props.GetState() & kStateDeleted)) return false;
        if (!NodeMatchesAll(file, filter.search)) return false;
        if (filter.mask.empty()) return true;
        const bool byPath = filter.mask.find('/') != std::string::npos;
        const std::string subject = byPath ? path : Utf16ToUtf8(props.GetName());
        return ::fnmatch(filter.mask.c_str(), subject.c_str(), FNM_CASEFOLD) == 0;
    };
}

FileSelector MakeNodeSelector(std::span<const CFileNode* const> chosen) {
    // The set is shared, so copies of the selector use one lookup table; membership is by node
    // address.
    auto set = std::make_shared<std::unordered_set<const CFileNode*>>(chosen.begin(), chosen.end());
    // A file is taken when it or any of its ancestors is among the chosen nodes.
    return [set](const CFileNode& file, const std::string&) {
        // Bounded by the tree's depth: the walk ends at the root.
        for (const CFileNode* node = &file; node; node = node->GetParent())
            if (set->count(node)) return true;
        return false;
    };
}

void SelectFiles(CFileNode& top, const FileSelector& keep) {
    // Breadth first with each folder's path: as deep as the tree, never recursive.
    std::deque<std::pair<CFileNode*, std::string>> queue{{&top, ""}};
    while (!queue.empty()) {
        // The front entry is moved out before it is popped, so the path string is not copied.
        auto [node, path] = std::move(queue.front());
        queue.pop_front();
        for (CFileNode* child = node->GetFirstChild(); child; child = child->GetNextSibling()) {
            IFileProperties* props = child->GetProperties();
            // A node without properties is skipped, and because it is never queued, nothing below
            // it is visited or changed.
            if (!props) continue;
            const std::string name = Utf16ToUtf8(props->GetName());
            std::string childPath = path.empty() ? name : path + "/" + name;
            if (props->IsDirectory()) {
                // Folders are unchecked here and queued; RefreshCheckStates below settles their
                // states from their files.
                props->SetCheckState(kUnchecked);
                queue.emplace_back(child, std::move(childPath));
                continue;
            }
            props->SetCheckState(keep(*child, childPath) ? kChecked : kUnchecked);
        }
    }
    // Runs once, after every file below `top` has its state.
    RefreshCheckStates(&top);
}

RecoveryOutcome RecoverFiles(const RecoveryRequest& request) {
    RecoveryOutcome outcome;
    CFileSystemNode& top = *request.volume;
    // An empty selector leaves the check states as the user set them.
    if (request.select) SelectFiles(top, request.select);
    // An unchecked top after selection means no file is chosen, so nothing further runs.
    if (!top.GetProperties() || top.GetProperties()->GetCheckState() == kUnchecked) {
        outcome.status = RecoveryStatus::NothingSelected;
        return outcome;
    }
    // The destination is checked before conditions are counted or the job starts; a refusal, or
    // the source disk without allowOnSource, returns with nothing written.
    outcome.destination = CheckRecoveryDestination(request.destination, top, request.source);
    if (!outcome.destination.ok) {
        outcome.status = RecoveryStatus::DestinationRefused;
        return outcome;
    }
    if (outcome.destination.askOnSource && !request.allowOnSource) {
        outcome.status = RecoveryStatus::DestinationOnSource;
        return outcome;
    }
    {
        // The conditions object lives only for the count.
        CFileConditions conditions(request.source);
        outcome.conditions = CountCheckedConditions(top, conditions);
    }
    FileSelectionStats stats;
    top.GetSelectionStats(stats);
    CountingCallback callback(request.progress);
    (void)callback.SetTotals(static_cast<int>(stats.checkedFiles), stats.checkedSize);
    RecoverTreeJob job;
    // When RecoverTree fails, the status stays NotStarted, while the destination verdict and
    // condition counts are already filled in.
    if (!RecoverTree(&callback, request.source, &top, request.destination, job, request.pump)) return outcome;
    // Anything other than kRecoverCancelled counts as Done, including runs in which some files
    // failed.
    outcome.status = job.outcome == kRecoverCancelled ? RecoveryStatus::Cancelled : RecoveryStatus::Done;
    outcome.folder = std::move(job.folder);
    outcome.written = job.filesWritten;
    outcome.incomplete = job.filesIncomplete;
    outcome.overwritten = job.filesOverwritten;
    outcome.overwrittenFiles = std::move(job.overwrittenFiles);
    outcome.failed = job.filesFailed;
    outcome.encryptedRawStreams = static_cast<int>(outcome.destination.encryptedAsRawStream);
    // The byte count comes from the counting callback, net of any SubtractBytes calls.
    outcome.bytes = callback.Bytes();
    outcome.incompleteFiles = std::move(job.incompleteFiles);
    return outcome;
}

void RecoveryTotals::Add(const RecoveryOutcome& outcome) {
    ++volumes;
    written += outcome.written;
    incomplete += outcome.incomplete;
    overwritten += outcome.overwritten;
    failed += outcome.failed;
    encryptedRawStreams += outcome.encryptedRawStreams;
    bytes += outcome.bytes;
    // Condition counts are summed element by element.
    for (size_t i = 0; i < conditions.size(); ++i) conditions[i] += outcome.conditions[i];
    // Stays true once any added outcome was cancelled.
    cancelled = cancelled || outcome.status == RecoveryStatus::Cancelled;
}

}  // namespace korvix::core
