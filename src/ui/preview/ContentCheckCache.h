// SPDX-License-Identifier: GPL-3.0-or-later
// Content checks for the file lists: a worker thread reads each file the
// page asks about (the selected one first, then the rows in view) and keeps
// its verdict by node for the page's life; each file is checked once. The
// interface thread only replaces the waiting requests and reads finished
// verdicts, each under a lock held for a few instructions; it never reads
// the device. The worker reads under ThumbThreadCache::HoldDevice.
#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/FileContentCheck.h"
#include "fs/tree/FileNode.h"
#include "storage/IStorageDev.h"

namespace korvix::ui {

/// Largest file checked while browsing (32 MiB): a check holds the device,
/// so a preview or a save waits for it.
inline constexpr uint64_t kMaxBrowseCheckBytes = 32ull << 20;
/// Requests waiting at most; those past it are dropped.
inline constexpr size_t kMaxCheckRequests = 100;

class ContentCheckCache final : public QObject {
    Q_OBJECT
public:
    /// `device` (non-owning) is the one the nodes' runs address; the nodes
    /// must outlive this object. Files larger than `maxBytes` are not checked.
    explicit ContentCheckCache(IStorageDev& device, uint64_t maxBytes = kMaxBrowseCheckBytes,
                               QObject* parent = nullptr);
    /// Stops the worker (a read under way is cancelled) and waits for it.
    ~ContentCheckCache() override;
    ContentCheckCache(const ContentCheckCache&) = delete;
    ContentCheckCache& operator=(const ContentCheckCache&) = delete;

    /// Whether `node` gets a check: a file, neither encrypted nor empty, not
    /// larger than the limit, named as a type with a checker (or not named
    /// with a type at all, then its first bytes decide).
    [[nodiscard]] bool Checkable(const CFileNode* node) const;

    /// Replaces the waiting requests: `first` (the selected file; may be
    /// null), then `others` in their order. Nodes already checked, under
    /// check, or not checkable are left out.
    void Want(const CFileNode* first, const std::vector<const CFileNode*>& others);

    /// The verdict of a finished check; none while the file is not checked
    /// (not yet, or never: see Checkable).
    [[nodiscard]] std::optional<core::ContentCheckResult> ResultOf(const CFileNode* node) const;

    /// Test probes.
    [[nodiscard]] size_t QueuedCount() const;
    /// The nodes in the order their checks finished.
    [[nodiscard]] std::vector<const CFileNode*> CheckedInOrder() const;

signals:
    /// A check finished (sent to the interface thread).
    void Checked(const CFileNode* node);

private:
    void Run();

    IStorageDev& m_device;
    const uint64_t m_maxBytes;
    mutable std::mutex m_lock;  // guards m_results, m_order, m_queue and m_checking
    std::condition_variable m_wake;
    std::unordered_map<const CFileNode*, core::ContentCheckResult> m_results;
    std::vector<const CFileNode*> m_order;
    std::deque<const CFileNode*> m_queue;  // the next first
    const CFileNode* m_checking = nullptr;  // taken off the queue, not yet in m_results
    std::atomic<bool> m_stop{false};
    std::thread m_worker;  // last: starts once the rest exists
};

}  // namespace korvix::ui
