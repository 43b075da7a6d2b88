// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/progress/FullScanDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include "ui/progress/ProgressTexts.h"
#include "ui/text/MessageBoxes.h"
#include "ui/text/ResourceManager.h"
#include "ui/text/Strings.h"

namespace korvix::ui {
namespace {

constexpr int kTemplate = 129;
constexpr int kRefreshMs = 301;

// A shown counter: its index into ScanStatistics, the template control for its label and the
// English label used when the language has none.
struct CounterRow {
    size_t counter;
    int textControl;
    int labelControl;
    const char* label;
    bool detail;  // hidden with the details
};

// Counters 0 and 3 are kept but never shown.
constexpr std::array<CounterRow, 6> kRows = {{
    {kStatFatBootRecords, 1002, 1197, "FAT Boot:", true},
    {kStatFatFolders, 1003, 1198, "FAT Folders:", true},
    {kStatNtfsBootRecords, 1008, 1200, "NTFS Boot:", true},
    {kStatNtfsFileRecords, 1007, 1201, "NTFS File Records:", true},
    {kStatFilesIdentified, 1005, 1202, "Files Identified:", false},
    {kStatTotalFilesFound, 1006, 1203, "Total Files Found:", false},
}};

}  // namespace

// The time-left label starts with the text of string 318 and keeps it until Refresh has an
// estimate of at least a second.
CIntelligentSearchingDialog::CIntelligentSearchingDialog(QWidget* parent)
    : CProgressDialog(parent, kTemplate, QStringLiteral("Full Scan")),
      m_elapsed(new QLabel(UnpaddedDuration(0), this)),
      m_left(new QLabel(LoadString(318), this)),
      m_bar(new QProgressBar(this)),
      m_details(new QToolButton(this)),
      m_unreadLabel(new QLabel(LoadString(721), this)),
      m_unread(new QLabel(QStringLiteral("0"), this)),
      m_advice(new QLabel(this)) {
    setObjectName(QStringLiteral("fullScanDialog"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 12);
    grid->setVerticalSpacing(8);
    grid->setColumnMinimumWidth(1, 120);
    int row = 0;
    grid->addWidget(new QLabel(ControlText(kTemplate, 1190, QStringLiteral("Elapsed Time:")), this), row, 0);
    grid->addWidget(m_elapsed, row++, 1, Qt::AlignRight);
    grid->addWidget(new QLabel(ControlText(kTemplate, 1191, QStringLiteral("Estimated Time Left:")), this), row, 0);
    grid->addWidget(m_left, row++, 1, Qt::AlignRight);
    // Each row gets a label and a counter; detail rows put both in m_detailRows at 2*i and 2*i+1,
    // so rows 0 to 3 fill all eight slots and rows 4 and 5 leave nothing there.
    for (size_t i = 0; i < kRows.size(); ++i) {
        const CounterRow& counter = kRows[i];
        auto* label = new QLabel(ControlText(kTemplate, counter.labelControl, QString::fromLatin1(counter.label)), this);
        m_counters[i] = new QLabel(QStringLiteral("0"), this);
        grid->addWidget(label, row, 0);
        grid->addWidget(m_counters[i], row++, 1, Qt::AlignRight);
        if (counter.detail) {
            m_detailRows[2 * i] = label;
            m_detailRows[2 * i + 1] = m_counters[i];
        }
    }
    // A failing disk: what could not be read so far, shown once there is some.
    grid->addWidget(m_unreadLabel, row, 0);
    grid->addWidget(m_unread, row++, 1, Qt::AlignRight);
    // Both stay hidden until Refresh sees unread sectors.
    m_unreadLabel->setVisible(false);
    m_unread->setVisible(false);
    m_advice->setObjectName(QStringLiteral("failingDiskAdvice"));
    m_advice->setWordWrap(true);
    m_advice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_advice->setVisible(false);
    grid->addWidget(m_advice, row++, 0, 1, 2);
    m_details->setFixedSize(20, 20);
    m_details->setToolTip(LoadString(188));
    m_details->setAutoRaise(true);
    connect(m_details, &QToolButton::clicked, this, [this] { SetDetailsShown(!m_detailsShown); });
    grid->addWidget(m_details, row++, 0, 1, 2, Qt::AlignHCenter);
    m_bar->setTextVisible(false);
    m_bar->setRange(0, 1000);
    m_bar->setMinimumWidth(380);
    grid->addWidget(m_bar, row++, 0, 1, 2);
    grid->addWidget(CancelButton(), row, 0, 1, 2, Qt::AlignRight);
    // Starts collapsed and sets the arrow icon, which only SetDetailsShown sets.
    SetDetailsShown(false);
    connect(&m_secondTimer, &QTimer::timeout, this, &CIntelligentSearchingDialog::Tick);
    connect(&m_refreshTimer, &QTimer::timeout, this, &CIntelligentSearchingDialog::Refresh);
    // Elapsed time counts whole seconds from the dialog's creation; the estimate uses m_clock
    // instead, which starts with the first refresh after BeginProgress.
    m_secondTimer.start(1000);
    m_refreshTimer.start(kRefreshMs);
}

// Null slots are skipped; adjustSize lets the dialog shrink or grow with the four detail rows.
void CIntelligentSearchingDialog::SetDetailsShown(bool shown) {
    m_detailsShown = shown;
    for (QWidget* widget : m_detailRows)
        if (widget)
            widget->setVisible(shown);
    m_details->setIcon(style()->standardIcon(shown ? QStyle::SP_ArrowUp : QStyle::SP_ArrowDown));
    adjustSize();
}

void CIntelligentSearchingDialog::ReportProgress(uint64_t blockIndex) { m_block.store(blockIndex); }

// last is raised to first, so last - first in Refresh never wraps; m_begun is stored last, so once
// Refresh reads it true, the range is already set.
void CIntelligentSearchingDialog::BeginProgress(uint64_t first, uint64_t last) {
    m_first.store(first);
    m_last.store(std::max(first, last));
    m_block.store(first);
    m_begun.store(true);
}

// The whole statistics block is copied under m_mutex, so the worker and Refresh never see it
// half-written.
void CIntelligentSearchingDialog::GetStatistics(ScanStatistics& out) {
    std::lock_guard lock(m_mutex);
    out = m_statistics;
}

void CIntelligentSearchingDialog::SetStatistics(const ScanStatistics& statistics) {
    std::lock_guard lock(m_mutex);
    m_statistics = statistics;
}

void CIntelligentSearchingDialog::Tick() {
    ++m_seconds;
    m_elapsed->setText(UnpaddedDuration(m_seconds * 1000));
}

void CIntelligentSearchingDialog::Refresh() {
    {
        std::lock_guard lock(m_mutex);
        for (size_t i = 0; i < kRows.size(); ++i)
            m_counters[i]->setText(QString::number(m_statistics[kRows[i].counter]));
        const uint64_t unread = m_statistics[kStatUnreadSectors];
        if (unread != 0) {
            m_unread->setText(QString::number(unread));
            if (!m_unread->isVisible()) {
                m_unreadLabel->setVisible(true);
                m_unread->setVisible(true);
            }
            // Said once, and only when the disk fails that early: then
            // imaging it first is worth more than this scan.
            if (!m_advised && !m_adviseDevice.isEmpty() && m_seconds < 60) {
                m_advised = true;
                // The image is named after the device's last path part: "/dev/sdb" gives "sdb",
                // and the command reads "ddrescue -d -n /dev/sdb sdb.img sdb.map".
                const QString name = m_adviseDevice.section(u'/', -1);
                // The command stays out of the translations: it is typed as it stands.
                const QString command = QStringLiteral("ddrescue -d -n %1 %2.img %2.map").arg(m_adviseDevice, name);
                m_advice->setText(LoadString(722).arg(command, name + QStringLiteral(".img"), LoadString(378)));
                m_advice->setVisible(true);
                adjustSize();
            }
        }
    }
    // Before BeginProgress the bar and the time-left text are left as they are.
    if (!m_begun.load())
        return;
    // The clock starts at the first refresh after BeginProgress, so setup time before the scan
    // does not count in the estimate.
    if (!m_clock.isValid())
        m_clock.start();
    const uint64_t first = m_first.load();
    // Total and done are both divided by the value ProgressScale gives for the span, so they keep
    // their ratio before being cast to int; a block before first counts as zero done.
    const uint64_t scale = ProgressScale(m_last.load() - first);
    const uint64_t total = (m_last.load() - first) / scale;
    const uint64_t done = (std::max(m_block.load(), first) - first) / scale;
    m_bar->setRange(0, static_cast<int>(std::max<uint64_t>(total, 1)));
    m_bar->setValue(static_cast<int>(std::min(done, total)));
    // Without progress the division below would be by zero; during the stop question or after
    // cancelling the last text stays.
    if (done == 0 || Asking() || Cancelled())
        return;  // the estimate is kept
    const auto elapsed = static_cast<uint64_t>(m_clock.elapsed());
    // This is time left = blocks left * elapsed / blocks done, with elapsed first cut to tenths of
    // a second; for example, 750 blocks left, 250 done and 30,000 ms elapsed give 750 * 300 / 250
    // * 100 = 90,000 ms; under 100 ms elapsed it yields 0.
    const uint64_t estimate = (total - std::min(done, total)) * (elapsed / 100) / done * 100;
    const QString text = UnpaddedDuration(estimate);
    // Until an estimate reaches one second, the label keeps the text of string 318; after that,
    // every estimate is shown, even 0.
    if (estimate / 1000 != 0)
        m_estimated = true;
    m_left->setText(m_estimated ? text : LoadString(318));
}

bool CIntelligentSearchingDialog::AskToStop() { return AskQuestion(this, LoadString(185), LoadString(186)); }

QString CIntelligentSearchingDialog::CancellingTitle() const { return LoadString(187); }

}  // namespace korvix::ui
