// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/progress/BuildDirectoryDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "ui/progress/ProgressTexts.h"
#include "ui/text/MessageBoxes.h"
#include "ui/text/ResourceManager.h"
#include "ui/text/Strings.h"

namespace korvix::ui {
namespace {

constexpr int kTemplate = 135;
constexpr int kRefreshMs = 500;

}  // namespace

// Until the builder's first BeginStage, the dialog shows the text of string 107 as its stage.
CBuildDirectoryDlg::CBuildDirectoryDlg(QWidget* parent)
    : CProgressDialog(parent, kTemplate, QStringLiteral("Building directory tree")),
      m_stage(LoadString(107)),
      m_stageText(new QLabel(m_stage, this)),
      m_bar(new QProgressBar(this)),
      m_elapsed(new QLabel(PaddedDuration(0), this)) {
    setObjectName(QStringLiteral("buildDirectoryDialog"));
    // Elapsed times are taken from this clock, relative to each stage's start.
    m_clock.start();
    m_stageText->setMinimumWidth(380);
    m_bar->setTextVisible(false);
    m_bar->setRange(0, 100);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 12);
    grid->setVerticalSpacing(10);
    grid->addWidget(m_stageText, 0, 0, 1, 2);
    grid->addWidget(m_bar, 1, 0, 1, 2);
    grid->addWidget(new QLabel(ControlText(kTemplate, 1203, QStringLiteral("Elapsed Time:")), this), 2, 0);
    grid->addWidget(m_elapsed, 2, 1, Qt::AlignRight);
    grid->addWidget(CancelButton(), 3, 0, 1, 2, Qt::AlignRight);
    // Every 500 ms the interface thread copies the worker's atomics and stage text into the
    // widgets.
    connect(&m_timer, &QTimer::timeout, this, &CBuildDirectoryDlg::Refresh);
    m_timer.start(kRefreshMs);
}

// The text is copied under m_mutex because a QString is not atomic; null text becomes empty and a
// negative total becomes 0; position and start time reset, so the bar and elapsed time count per
// stage.
int CBuildDirectoryDlg::BeginStage(const char16_t* text, int total) {
    {
        std::lock_guard lock(m_mutex);
        m_stage = QString::fromUtf16(text ? text : u"");
    }
    m_total.store(std::max(total, 0));
    m_position.store(0);
    m_stageStartMs.store(m_clock.elapsed());
    return CheckCancel();
}

// Neither StepBy nor SetPosition checks bounds; Refresh clamps the value into the bar's range.
int CBuildDirectoryDlg::StepBy(int amount) {
    m_position.fetch_add(amount);
    return CheckCancel();
}

int CBuildDirectoryDlg::SetPosition(int position) {
    m_position.store(position);
    return CheckCancel();
}

int CBuildDirectoryDlg::EndStage() {
    m_position.store(m_total.load());
    return CheckCancel();
}

// Each callback returns kCallbackCancel once the user confirmed stopping, so the builder can stop
// at whichever step it is on.
int CBuildDirectoryDlg::CheckCancel() { return Cancelled() ? kCallbackCancel : 0; }

std::u16string CBuildDirectoryDlg::GetText(int stringId) { return LoadString(stringId).toStdU16String(); }

void CBuildDirectoryDlg::Refresh() {
    {
        std::lock_guard lock(m_mutex);
        m_stageText->setText(m_stage);
    }
    const int total = m_total.load();
    // The range is at least 0..1, because a range of 0..0 turns the bar into a busy indicator;
    // with total 0 and position 5 the bar shows 1 of 1.
    m_bar->setRange(0, std::max(total, 1));
    m_bar->setValue(std::clamp(m_position.load(), 0, std::max(total, 1)));
    // Time since the current stage began, not since the dialog opened.
    m_elapsed->setText(PaddedDuration(static_cast<uint64_t>(m_clock.elapsed() - m_stageStartMs.load())));
}

bool CBuildDirectoryDlg::AskToStop() { return AskQuestion(this, LoadString(108), windowTitle(), false); }

QString CBuildDirectoryDlg::CancellingTitle() const { return LoadString(109); }

}  // namespace korvix::ui
