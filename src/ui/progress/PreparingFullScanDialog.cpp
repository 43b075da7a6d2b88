// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/progress/PreparingFullScanDialog.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/text/Fonts.h"
#include "ui/text/ResourceManager.h"

namespace korvix::ui {
namespace {

constexpr int kTemplate = 157;
constexpr int kStepMs = 200;
constexpr int kStep = 4;

}  // namespace

// A dialog without a job: its own timer fills the bar and accepts it; Cancel rejects it first.
CRunningFullScanDlg::CRunningFullScanDlg(QWidget* parent) : QDialog(parent), m_bar(new QProgressBar(this)) {
    setObjectName(QStringLiteral("preparingFullScanDialog"));
    setWindowTitle(DialogText(kTemplate, QStringLiteral("Preparing Full Scan")));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFont(DesignFont(12));
    auto* text = new QLabel(
        ControlText(kTemplate, 1011,
                    QStringLiteral("Preparing \"Full Scan\" as no partition is found after the \"Quick Scan\".")),
        this);
    text->setWordWrap(true);
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    auto* cancel = new QPushButton(ControlText(kTemplate, 2, QStringLiteral("Cancel")), this);
    // Rejecting ends the dialog with Rejected before the bar is full.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(12);
    layout->addWidget(text);
    layout->addWidget(m_bar);
    layout->addWidget(cancel, 0, Qt::AlignRight);
    setMinimumWidth(420);
    connect(&m_timer, &QTimer::timeout, this, &CRunningFullScanDlg::Step);
    m_timer.start(kStepMs);
}

// Adds 4 every 200 ms, so the bar reaches 100 after 25 steps, or five seconds; the timer stops
// before accept so no later step runs on a closed dialog.
void CRunningFullScanDlg::Step() {
    m_bar->setValue(std::min(m_bar->value() + kStep, 100));
    if (m_bar->value() >= 100) {
        m_timer.stop();
        accept();
    }
}

}  // namespace korvix::ui
