// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/progress/QuickScanDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "ui/progress/ProgressTexts.h"
#include "ui/text/DRConfig.h"
#include "ui/text/MessageBoxes.h"
#include "ui/text/ResourceManager.h"
#include "ui/text/Strings.h"

namespace korvix::ui {
namespace {

constexpr int kTemplate = 222;
constexpr int kRefreshMs = 300;
constexpr uint64_t kEstimateAfterMs = 5000;

}  // namespace

CLostPartitionSearchingDialog::CLostPartitionSearchingDialog(QWidget* parent)
    : CProgressDialog(parent, kTemplate, QStringLiteral("Quick scan lost partitons")),
      m_bar(new QProgressBar(this)),
      m_elapsed(new QLabel(PaddedDuration(0), this)),
      m_left(new QLabel(LoadString(318), this)) {
    setObjectName(QStringLiteral("quickScanDialog"));
    m_bar->setTextVisible(false);
    m_bar->setRange(0, 1000);
    // The bar's range is set here only until the first Refresh after BeginProgress, which resizes
    // it to the scaled range.
    m_bar->setMinimumWidth(380);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 12);
    grid->setVerticalSpacing(10);
    grid->addWidget(m_bar, 0, 0, 1, 2);
    grid->addWidget(new QLabel(ControlText(kTemplate, 1175, QStringLiteral("Elasped Time:")), this), 1, 0);
    grid->addWidget(m_elapsed, 1, 1, Qt::AlignRight);
    grid->addWidget(new QLabel(ControlText(kTemplate, 1176, QStringLiteral("Estimated Time Left:")), this), 2, 0);
    grid->addWidget(m_left, 2, 1, Qt::AlignRight);
    grid->addWidget(CancelButton(), 3, 0, 1, 2, Qt::AlignRight);
    // The timer runs from construction, but Refresh does nothing until BeginProgress has set
    // m_begun, so the labels keep their initial texts until the search reports its range.
    connect(&m_timer, &QTimer::timeout, this, &CLostPartitionSearchingDialog::Refresh);
    m_timer.start(kRefreshMs);
}

// Relaxed ordering is enough here: the count guards no other data and is read only to draw the bar
// and the estimate.
void CLostPartitionSearchingDialog::Tick() { m_ticks.fetch_add(1, std::memory_order_relaxed); }

void CLostPartitionSearchingDialog::BeginProgress(uint64_t first, uint64_t last) {
    m_first.store(first);
    // Clamping keeps last - first from wrapping below zero: first 500 and last 200 give a range of
    // 0, not a huge unsigned value.
    m_last.store(std::max(first, last));
    // The count is cleared before m_begun is stored, and both stores are sequentially consistent,
    // so a Refresh that sees m_begun also sees the new range and a zero count.
    m_ticks.store(0);
    m_begun.store(true);
}

void CLostPartitionSearchingDialog::SetProgress(uint64_t position) { m_position.store(position); }

void CLostPartitionSearchingDialog::PartitionFound(const LostPartitionRecord& record) {
    // The worker appends while the interface thread may be copying the list in Found, so both take
    // the same mutex.
    std::lock_guard lock(m_mutex);
    m_found.push_back(record);
}

std::vector<LostPartitionRecord> CLostPartitionSearchingDialog::Found() const {
    std::lock_guard lock(m_mutex);
    // The copy is made under the lock, so the caller can walk the result after the lock is
    // released.
    return m_found;
}

void CLostPartitionSearchingDialog::Refresh() {
    if (!m_begun.load())
        return;
    // The elapsed time is counted in timer periods, not measured.
    ++m_timerTicks;
    // Each call adds one 300 ms period, so twenty refreshes read as 6000 ms whatever the event
    // loop's real delays were.
    const uint64_t elapsed = m_timerTicks * kRefreshMs;
    const uint64_t range = m_last.load() - m_first.load();
    // The clamp keeps the bar within its maximum and keeps range - ticks from wrapping when the
    // worker reports more ticks than the range.
    const uint64_t ticks = std::min(m_ticks.load(), range);
    const uint64_t scale = ProgressScale(range);
    // A range of 2,500,000 gets scale 10000, so the bar has 250 steps, and 1,000,000 ticks draw as
    // 100. The max with 1 keeps a zero range from giving an empty bar.
    m_bar->setRange(0, static_cast<int>(std::max<uint64_t>(range / scale, 1)));
    m_bar->setValue(static_cast<int>(ticks / scale));
    m_elapsed->setText(PaddedDuration(elapsed));
    if (Cancelled() || Asking())
        return;  // the estimate holds still while the stop question is open, and after it
    // The time left is the range still to go times the time per tick. With range 1000, 250 ticks
    // and 6000 ms elapsed, that is 750 × 6000 / 250 / 1000 = 18 s, shown as 00:00:19. Before 5 s,
    // or with no ticks yet, the placeholder text is shown instead.
    if (elapsed >= kEstimateAfterMs && ticks > 0)
        // In floating point: sectors times milliseconds overflows 64 bits on large disks.
        m_left->setText(PaddedRemaining(static_cast<uint64_t>(static_cast<double>(range - ticks) *
                                                              static_cast<double>(elapsed) /
                                                              static_cast<double>(ticks) / 1000.0)));
    else
        m_left->setText(LoadString(318));
}

// The answer to LoadString(185) is returned unchanged to CProgressDialog.
bool CLostPartitionSearchingDialog::AskToStop() { return AskQuestion(this, LoadString(185), GetConfig().GetTitle()); }

QString CLostPartitionSearchingDialog::CancellingTitle() const { return LoadString(187); }

}  // namespace korvix::ui
