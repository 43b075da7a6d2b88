// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/preview/ThumbThreadCache.h"

#include <QMetaObject>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <exception>

#include "diag/Log.h"
#include "fs/tree/FileProperties.h"
#include "recover/RecoverJobs.h"
#include "ui/preview/PictureDecoder.h"
#include "ui/preview/TempPathName.h"
#include "ui/preview/StopFlagCallback.h"

namespace korvix::ui {
namespace {

// Longest a paused or idle worker sleeps before it checks m_stop and the queue again, so a stop or
// a missed notify is seen within 100 ms.
constexpr auto kIdleWait = std::chrono::milliseconds(100);

// One function-local mutex shared by every ThumbThreadCache and by every HoldDevice caller, so
// copies from all views and the interface's own device reads run one at a time; it is made on the
// first call.
std::mutex& DeviceMutex() {
    static std::mutex mutex;
    return mutex;
}

// A thumbnail's copy: nothing to show, stops when the view goes.
using CBreviaryImageLoadCallback = StopFlagCallback;

// Only files of 1 to kMaxThumbnailBytes that are neither directories nor encrypted are queued; a
// 0-byte or 16 MiB file never gets a cache entry, so Thumbnail keeps returning false for it
// without work.
bool Wanted(const CFileNode* node) {
    const IFileProperties* p = node ? node->GetProperties() : nullptr;
    return p && p->GetSize() > 0 && p->GetSize() <= kMaxThumbnailBytes &&
           (p->GetAttributes() & (kAttrDirectory | kAttrEncrypted)) == 0;
}

}  // namespace

ThumbThreadCache::ThumbThreadCache(QWidget* parent, IStorageDev& device)
    : DRThumbnailCtrl(parent), m_device(device), m_worker([this] { Run(); }) {}

// m_stop is set before the wake, so a waiting worker leaves its loop and a running copy is cut
// short through the callback; join then waits for that copy before any member is destroyed.
ThumbThreadCache::~ThumbThreadCache() {
    m_stop.store(true);
    m_wake.notify_all();
    if (m_worker.joinable()) m_worker.join();
}

std::unique_lock<std::mutex> ThumbThreadCache::HoldDevice() { return std::unique_lock(DeviceMutex()); }

// Only waiting requests belong to the old model; a node the worker already took still finishes and
// lands in m_cache, which stays valid because it is keyed by node.
void ThumbThreadCache::SetModel(IDRThumbnailModel* model) {
    {
        std::lock_guard lock(m_lock);
        m_queue.clear();
        m_pending.store(0);
    }
    DRThumbnailCtrl::SetModel(model);
}

size_t ThumbThreadCache::QueuedCount() const {
    std::lock_guard lock(m_lock);
    return m_queue.size();
}

bool ThumbThreadCache::HasEntry(const CFileNode* node) const {
    std::lock_guard lock(m_lock);
    return m_cache.count(node) != 0;
}

bool ThumbThreadCache::HasPicture(const CFileNode* node) const {
    std::lock_guard lock(m_lock);
    const auto found = m_cache.find(node);
    return found != m_cache.end() && !found->second.isNull();
}

// Returns true only for a cached non-null picture; a cached null image means the file was tried
// and failed, so it returns false and is not queued again.
bool ThumbThreadCache::Thumbnail(int item, const CFileNode* node, QImage& out) {
    if (!node) return false;
    // The worker waits while requests go in, so that it takes the newest.
    m_pause.store(true);
    // The scale is read here on the interface thread and used later by Make, so the decoded size
    // follows the screen the view is on when it asks; anything below 1.0 counts as 1.0.
    m_scale.store(std::max(1.0, devicePixelRatioF()));
    {
        std::lock_guard lock(m_lock);
        if (const auto found = m_cache.find(node); found != m_cache.end()) {
            out = found->second;  // shared, not copied
            m_pause.store(false);
            return !out.isNull();
        }
        const bool queued = std::any_of(m_queue.begin(), m_queue.end(), [&](const Request& r) { return r.node == node; });
        // A node is queued once: not while it waits in m_queue, and not while the worker holds it
        // as m_making before its result is cached.
        if (Wanted(node) && !queued && node != m_making) {
            m_queue.push_front({node, item});
            // With 40 waiting, a new request at the front pushes the oldest off the back; that
            // item is asked for again when the view draws it again.
            if (m_queue.size() > kMaxThumbnailRequests) m_queue.pop_back();
            m_pending.store(m_queue.size());
            // A high-water mark; the load and the store are not one atomic step, and this is the
            // only line that writes it.
            m_mostQueued.store(std::max(m_mostQueued.load(), m_queue.size()));
        }
    }
    m_pause.store(false);
    m_wake.notify_one();
    return false;
}

void ThumbThreadCache::Run() {
    while (!m_stop.load()) {
        Request request{};
        {
            std::unique_lock lock(m_lock);
            // Nothing is taken while Thumbnail is adding requests, so the worker starts with the
            // newest one instead of one about to be pushed back.
            if (m_pause.load() || m_queue.empty()) {
                m_wake.wait_for(lock, kIdleWait);
                continue;
            }
            request = m_queue.front();
            m_queue.pop_front();
            // Marks the node in flight, so Thumbnail does not queue it again between its removal
            // from the queue and its entry in m_cache.
            m_making = request.node;
            m_pending.store(m_queue.size());
        }
        // Copying and decoding run without the lock: the interface thread
        // never waits for a picture.
        QImage picture;
        try {
            picture = Make(request.node);
        } catch (const std::exception& e) {
            LogErrorA("Thumbnail failed: %s", e.what());
            picture = QImage();
        } catch (...) {
            picture = QImage();
        }
        // When stopping, the result is dropped instead of cached, so a copy that was cut short is
        // not stored as a failed null entry.
        if (m_stop.load()) break;  // a copy cut short is no verdict on the file
        {
            std::lock_guard lock(m_lock);
            // A null picture is stored too, so a file that failed is not tried again for this
            // view's life.
            m_cache[request.node] = picture;
            m_making = nullptr;
        }
        if (!picture.isNull()) {
            m_made.fetch_add(1);
            const int item = request.item;
            // Runs on this object's thread; the redrawn item calls Thumbnail again and then finds
            // the cached picture.
            QMetaObject::invokeMethod(this, [this, item] { UpdateItem(item); }, Qt::QueuedConnection);
        }
    }
    m_stopped.store(true);
}

// Copies the node to a new temporary file while holding the device lock, decodes it without the
// lock, and always deletes the file; a null image means no picture.
QImage ThumbThreadCache::Make(const CFileNode* node) {
    CTempPathNameSignle& names = CTempPathNameSignle::Instance();
    const std::string path = names.GetTempPathName();
    // Without a temporary file the result is a null image, which Run caches as "none" for this
    // node.
    if (path.empty()) return {};
    QImage picture;
    // The callback watches m_stop, so destroying the view ends a long copy early.
    CBreviaryImageLoadCallback callback(m_stop);
    int written = 0;
    {
        // The device lock is held only for the copy, so other workers and the interface wait for
        // one file's read and never for a decode.
        const std::unique_lock device = HoldDevice();
        written = RecoverSingleFile(&callback, &m_device, node, path, false);
    }
    if (written && !m_stop.load()) {
        // 88 x 64 pixels of the design, in the screen's own pixels.
        const double scale = m_scale.load();
        // The box is truncated to whole device pixels: at scale 1.25 an 88 x 64 box gives 110 x
        // 80; setting the ratio afterwards makes the picture draw at its design size.
        const QSize box(static_cast<int>(kPictureBox.width() * scale), static_cast<int>(kPictureBox.height() * scale));
        picture = DecodeThumbnail(QString::fromStdString(path), box);
        picture.setDevicePixelRatio(scale);
    }
    // The temporary file goes whether the copy or decode worked or not.
    names.Delete(path);
    return picture;
}

}  // namespace korvix::ui
