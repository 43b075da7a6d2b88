// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/preview/ContentCheckCache.h"

#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <exception>

#include "diag/Log.h"
#include "fs/tree/FileProperties.h"
#include "ui/preview/ThumbThreadCache.h"
#include "ui/preview/StopFlagCallback.h"

namespace korvix::ui {
namespace {

constexpr auto kIdleWait = std::chrono::milliseconds(200);

}  // namespace

// m_worker is the last member, so its thread starts only once every other member is built.
ContentCheckCache::ContentCheckCache(IStorageDev& device, uint64_t maxBytes, QObject* parent)
    : QObject(parent), m_device(device), m_maxBytes(maxBytes), m_worker([this] { Run(); }) {}

ContentCheckCache::~ContentCheckCache() {
    // The worker sees the flag both through its callback, which cuts a read short, and in its
    // loop; the notify wakes it from an idle wait.
    m_stop.store(true);
    m_wake.notify_all();
    if (m_worker.joinable()) m_worker.join();
}

bool ContentCheckCache::Checkable(const CFileNode* node) const {
    const IFileProperties* p = node ? node->GetProperties() : nullptr;
    // Null nodes and empty, directory, encrypted or oversized files fail before the name test.
    // With the 32 MiB default, a file of 33,554,432 bytes passes and one a byte larger does not.
    return p && p->GetSize() > 0 && p->GetSize() <= m_maxBytes &&
           (p->GetAttributes() & (kAttrDirectory | kAttrEncrypted)) == 0 && core::NamedAsCheckable(*node);
}

void ContentCheckCache::Want(const CFileNode* first, const std::vector<const CFileNode*>& others) {
    // Decided before the lock: the interface thread holds it only to swap.
    std::deque<const CFileNode*> wanted;
    const auto add = [&](const CFileNode* node) {
        // Duplicates are dropped and the list is capped at 100 before filtering, so the queue may
        // end up holding fewer.
        if (wanted.size() < kMaxCheckRequests && Checkable(node) &&
            std::find(wanted.begin(), wanted.end(), node) == wanted.end())
            wanted.push_back(node);
    };
    add(first);
    for (const CFileNode* node : others) add(node);
    {
        std::lock_guard lock(m_lock);
        // The old waiting requests are replaced, not merged. Nodes under check or done are removed
        // here, under the lock, because the worker changes those.
        std::erase_if(wanted, [this](const CFileNode* node) { return node == m_checking || m_results.count(node); });
        m_queue = std::move(wanted);
    }
    // Notified after the lock is released, so the worker can take it at once.
    m_wake.notify_one();
}

std::optional<core::ContentCheckResult> ContentCheckCache::ResultOf(const CFileNode* node) const {
    std::lock_guard lock(m_lock);
    const auto found = m_results.find(node);
    if (found == m_results.end()) return std::nullopt;
    // A copy is returned, so the caller keeps no reference into the map the worker writes.
    return found->second;
}

size_t ContentCheckCache::QueuedCount() const {
    std::lock_guard lock(m_lock);
    return m_queue.size();
}

std::vector<const CFileNode*> ContentCheckCache::CheckedInOrder() const {
    std::lock_guard lock(m_lock);
    return m_order;
}

void ContentCheckCache::Run() {
    core::CContentChecker checker(&m_device);
    StopFlagCallback callback(m_stop);  // stops when the page goes
    while (!m_stop.load()) {
        const CFileNode* node = nullptr;
        {
            std::unique_lock lock(m_lock);
            if (m_queue.empty()) {
                // Waits at most 200 ms, then loops back to read the stop flag again.
                m_wake.wait_for(lock, kIdleWait);
                continue;
            }
            node = m_queue.front();
            m_queue.pop_front();
            // Marked as under check while the lock is still held, so a Want call in between does
            // not queue it again.
            m_checking = node;
        }
        core::ContentCheckResult result;
        try {
            // The device stays held for the whole check, so previews and saves wait for it.
            const auto device = ThumbThreadCache::HoldDevice();
            result = checker.Check(*node, &callback);
        } catch (const std::exception& e) {
            LogErrorA("Content check failed: %s", e.what());
            // A failed check still stores a default verdict, so the file is not tried again.
            result = {};
        } catch (...) {
            result = {};
        }
        if (m_stop.load()) break;  // a read cut short is no verdict on the file
        {
            std::lock_guard lock(m_lock);
            // Result, order and m_checking change together, so no reader sees the node neither
            // done nor under check.
            m_results[node] = result;
            m_order.push_back(node);
            m_checking = nullptr;
        }
        // Queued onto this object's thread, so Checked is emitted there rather than on the worker.
        QMetaObject::invokeMethod(this, [this, node] { emit Checked(node); }, Qt::QueuedConnection);
    }
}

}  // namespace korvix::ui
