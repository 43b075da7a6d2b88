// SPDX-License-Identifier: GPL-3.0-or-later
// The thumbnail view with its pictures: a worker thread copies each file
// the view draws into a temporary file (recovery writer), decodes and
// scales it, and keeps the result by node for the view's life; each file
// is tried once. The
// interface thread only queues requests and reads finished pictures, each
// under a lock held for a few instructions; it never decodes.
#pragma once

#include <QImage>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "storage/IStorageDev.h"
#include "ui/preview/DRThumbnailCtrl.h"

namespace korvix::ui {

/// Largest file a thumbnail is made of (15 MiB).
inline constexpr uint64_t kMaxThumbnailBytes = 15'728'640;
/// Requests waiting at most; the oldest beyond go.
inline constexpr size_t kMaxThumbnailRequests = 40;

class ThumbThreadCache final : public DRThumbnailCtrl {
    Q_OBJECT
public:
    /// `device` (non-owning) is the one the listed nodes were built from.
    ThumbThreadCache(QWidget* parent, IStorageDev& device);
    /// Stops the worker and waits for it.
    ~ThumbThreadCache() override;

    /// Keeps the cache (it is keyed by node); forgets waiting requests.
    void SetModel(IDRThumbnailModel* model) override;

    /// Held while the interface reads the device itself (preview, saving):
    /// a device is read by one thread at a time, so every thumbnail worker
    /// waits meanwhile. Taken by the workers around each copy.
    [[nodiscard]] static std::unique_lock<std::mutex> HoldDevice();

    /// Test and benchmark probes.
    [[nodiscard]] size_t QueuedCount() const;
    [[nodiscard]] size_t MostQueued() const { return m_mostQueued.load(); }
    [[nodiscard]] bool HasEntry(const CFileNode* node) const;
    /// True when `node` has a picture (false for "none" and no entry).
    [[nodiscard]] bool HasPicture(const CFileNode* node) const;
    [[nodiscard]] size_t PicturesMade() const { return m_made.load(); }

protected:
    bool Thumbnail(int item, const CFileNode* node, QImage& out) override;

private:
    struct Request {
        const CFileNode* node;
        int item;
    };
    void Run();
    [[nodiscard]] QImage Make(const CFileNode* node);

    IStorageDev& m_device;
    mutable std::mutex m_lock;  // guards m_cache and m_queue
    std::condition_variable m_wake;
    std::unordered_map<const CFileNode*, QImage> m_cache;  // a null image: "none"
    std::deque<Request> m_queue;                           // the newest first
    const CFileNode* m_making = nullptr;                   // taken off the queue, not yet in m_cache
    std::atomic<bool> m_pause{false};
    std::atomic<size_t> m_pending{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_stopped{false};
    std::atomic<size_t> m_mostQueued{0};
    std::atomic<size_t> m_made{0};
    std::atomic<double> m_scale{1.0};  // the screen's device pixels per pixel: sharp pictures at 200%
    std::thread m_worker;  // last: starts once the rest exists
};

}  // namespace korvix::ui
