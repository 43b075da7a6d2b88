// SPDX-License-Identifier: GPL-3.0-or-later
// "Full Scan": elapsed time, an estimate of the time left, the bar and the
// scanners' counters (the FAT and NTFS ones behind a details button).
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <array>
#include <atomic>
#include <mutex>

#include "search/full/IIntelligentSearchCallback.h"
#include "ui/progress/ProgressDialog.h"

class QLabel;
class QProgressBar;
class QToolButton;

namespace korvix::ui {

class CIntelligentSearchingDialog final : public CProgressDialog, public IIntelligentSearchCallback {
    Q_OBJECT
public:
    explicit CIntelligentSearchingDialog(QWidget* parent);

    // Called on the scan's worker thread.
    void ReportProgress(uint64_t blockIndex) override;
    void BeginProgress(uint64_t first, uint64_t last) override;
    bool IsCancelled() override { return Cancelled(); }
    void GetStatistics(ScanStatistics& out) override;
    void SetStatistics(const ScanStatistics& statistics) override;

    /// `device` is a real disk: when the scan's first minute meets sectors
    /// it cannot read, the dialog says once that the disk is failing and how
    /// to image it first, and the scan goes on.
    void AdviseOnErrors(QString device) { m_adviseDevice = std::move(device); }
    [[nodiscard]] bool Advised() const { return m_advised; }

    /// Shows or hides the FAT and NTFS counters.
    void SetDetailsShown(bool shown);
    [[nodiscard]] bool DetailsShown() const { return m_detailsShown; }

protected:
    bool AskToStop() override;
    QString CancellingTitle() const override;

private:
    void Tick();
    void Refresh();

    std::atomic<uint64_t> m_first{0}, m_last{0}, m_block{0};
    std::atomic<bool> m_begun{false};
    mutable std::mutex m_mutex;
    ScanStatistics m_statistics;
    QElapsedTimer m_clock;
    uint64_t m_seconds = 0;
    bool m_estimated = false;  // a non-zero estimate was shown once
    bool m_detailsShown = false;
    QTimer m_secondTimer;
    QTimer m_refreshTimer;
    QLabel* m_elapsed;
    QLabel* m_left;
    QProgressBar* m_bar;
    QToolButton* m_details;
    std::array<QLabel*, 8> m_counters{};
    QLabel* m_unreadLabel;
    QLabel* m_unread;
    QLabel* m_advice;
    QString m_adviseDevice;
    bool m_advised = false;
    std::array<QWidget*, 8> m_detailRows{};
};

}  // namespace korvix::ui
