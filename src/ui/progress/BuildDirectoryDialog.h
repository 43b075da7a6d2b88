// SPDX-License-Identifier: GPL-3.0-or-later
// "Building directory tree": the builder's current stage, its bar and the
// elapsed time while a partition's tree is read.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <mutex>

#include "fs/tree/DirBuildCallback.h"
#include "ui/progress/ProgressDialog.h"

class QLabel;
class QProgressBar;

namespace korvix::ui {

class CBuildDirectoryDlg final : public CProgressDialog, public IDIRBuildCallback {
    Q_OBJECT
public:
    explicit CBuildDirectoryDlg(QWidget* parent);

    // Called on the builder's worker thread.
    int BeginStage(const char16_t* text, int total) override;
    int StepBy(int amount) override;
    int SetPosition(int position) override;
    int EndStage() override;
    int CheckCancel() override;
    std::u16string GetText(int stringId) override;

protected:
    bool AskToStop() override;
    QString CancellingTitle() const override;

private:
    void Refresh();

    std::mutex m_mutex;
    QString m_stage;
    std::atomic<int> m_total{100}, m_position{0};
    std::atomic<int64_t> m_stageStartMs{0};
    QElapsedTimer m_clock;
    QTimer m_timer;
    QLabel* m_stageText;
    QProgressBar* m_bar;
    QLabel* m_elapsed;
};

}  // namespace korvix::ui
