// SPDX-License-Identifier: GPL-3.0-or-later
// "Quick scan lost partitons": the bar, the elapsed time and an estimate of
// the time left while the quick search probes the disk.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <vector>

#include "search/quick/IPartitionSearchCallback.h"
#include "search/quick/LostPartitionRecord.h"
#include "ui/progress/ProgressDialog.h"

class QLabel;
class QProgressBar;

namespace korvix::ui {

class CLostPartitionSearchingDialog final : public CProgressDialog, public IPartitionSearchCallback {
    Q_OBJECT
public:
    explicit CLostPartitionSearchingDialog(QWidget* parent);

    // Called on the search's worker thread.
    void Tick() override;
    bool IsCancelled() override { return Cancelled(); }
    void SetStep(uint64_t) override {}
    void Advance() override { Tick(); }
    void BeginProgress(uint64_t first, uint64_t last) override;
    void SetProgress(uint64_t position) override;
    void PartitionFound(const LostPartitionRecord& record) override;

    /// Every partition reported, in order.
    [[nodiscard]] std::vector<LostPartitionRecord> Found() const;

protected:
    bool AskToStop() override;
    QString CancellingTitle() const override;

private:
    void Refresh();

    std::atomic<uint64_t> m_ticks{0}, m_first{0}, m_last{0}, m_position{0};
    std::atomic<bool> m_begun{false};
    mutable std::mutex m_mutex;
    std::vector<LostPartitionRecord> m_found;
    uint64_t m_timerTicks = 0;
    QTimer m_timer;
    QProgressBar* m_bar;
    QLabel* m_elapsed;
    QLabel* m_left;
};

}  // namespace korvix::ui
