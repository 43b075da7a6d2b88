// SPDX-License-Identifier: GPL-3.0-or-later
// "Preparing Full Scan": a five-second countdown after a quick search that
// found nothing, which the user may cancel before the long scan starts.
#pragma once

#include <QDialog>
#include <QTimer>

class QProgressBar;

namespace korvix::ui {

class CRunningFullScanDlg final : public QDialog {
    Q_OBJECT
public:
    explicit CRunningFullScanDlg(QWidget* parent);

private:
    void Step();

    QTimer m_timer;
    QProgressBar* m_bar;
};

}  // namespace korvix::ui
