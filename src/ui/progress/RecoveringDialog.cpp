// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/progress/RecoveringDialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <thread>

#include "fs/tree/FileProperties.h"
#include "ui/progress/ProgressTexts.h"
#include "ui/text/MessageBoxes.h"
#include "ui/text/ResourceManager.h"
#include "ui/text/Strings.h"

namespace korvix::ui {
namespace {

constexpr int kSavingTemplate = 134;
constexpr int kOneFileTemplate = 356;
constexpr int kSavingRefreshMs = 1000;
constexpr int kOneFileRefreshMs = 500;
// These are binary units. They set the thresholds in SavingSizeText and the MiB scaling of the
// saving bar.
constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kKiB = uint64_t{1} << 10;

QLabel* ValueLabel(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    // Plain text, so a recovered file name with markup characters is shown literally rather than
    // parsed as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

// Uses the largest unit the size reaches, with two decimals: 1,572,864 gives "1.50 MB", and 1023
// gives "1023 Byte".
QString SavingSizeText(uint64_t bytes) {
    const auto scaled = [&](uint64_t unit, const char* name) {
        return QString::asprintf("%.2f %s", static_cast<double>(bytes) / static_cast<double>(unit), name);
    };
    if (bytes >= kGiB) return scaled(kGiB, "GB");
    if (bytes >= kMiB) return scaled(kMiB, "MB");
    if (bytes >= kKiB) return scaled(kKiB, "KB");
    return QString::asprintf("%llu Byte", static_cast<unsigned long long>(bytes));
}

// ---- saving the checked files -------------------------------------------

int CFileRecoverCallback::SetTotals(int /*fileCount*/, uint64_t /*totalBytes*/) {
    // The dialog was made with the checked totals; the clock starts now.
    m_dialog->m_clock.restart();
    return m_dialog->Answer();
}

int CFileRecoverCallback::FilesDone(int count) {
    // The file is marked done under the lock, so UnfinishedFile stops reporting it even if bytes
    // went into it.
    m_dialog->m_filesDone.fetch_add(count);
    {
        std::lock_guard lock(m_dialog->m_mutex);
        m_dialog->m_open = false;
    }
    return m_dialog->Answer();
}

int CFileRecoverCallback::BytesDone(uint64_t bytes) {
    m_dialog->m_saved.fetch_add(bytes);
    // The total and the current file's count both grow. m_fileBytes is zeroed again by BeginFile
    // and is what UnfinishedFile uses to tell a begun file from one with data.
    m_dialog->m_fileBytes.fetch_add(bytes);
    return m_dialog->Answer();
}

int CFileRecoverCallback::SubtractBytes(uint32_t bytes) {
    uint64_t saved = m_dialog->m_saved.load();
    // compare_exchange_weak reloads saved on each failure, so a concurrent BytesDone is not lost.
    // The result is floored at zero: saved 100 minus 300 gives 0. m_fileBytes is not reduced.
    while (!m_dialog->m_saved.compare_exchange_weak(saved, saved - std::min<uint64_t>(saved, bytes))) {
    }
    return m_dialog->Answer();
}

int CFileRecoverCallback::BeginFile(const char16_t* name) {
    // Answer is called before the lock is taken, because it may sleep while the stop question is
    // open. Holding m_mutex through that wait would block Refresh on the interface thread.
    const int answer = m_dialog->Answer();
    std::lock_guard lock(m_dialog->m_mutex);
    m_dialog->m_current = QString::fromUtf16(name ? name : u"");
    // Refused here, the file is never begun (the writer removes the name it
    // reserved); begun, it is cut short only once bytes went into it.
    m_dialog->m_open = answer != kCallbackCancel;
    // The per-file count starts over with each file, so a cut-short file is judged only by its own
    // bytes.
    m_dialog->m_fileBytes.store(0);
    return answer;
}

int CFileRecoverCallback::QueryCancel() { return m_dialog->Answer(); }

CRecoveringDlg::CRecoveringDlg(QWidget* parent, uint64_t files, uint64_t bytes)
    : CProgressDialog(parent, kSavingTemplate, QStringLiteral("Saving files")),
      m_files(files),
      m_bytes(bytes),
      m_inMiB(bytes >= kGiB),
      m_remaining(ValueLabel(this, LoadString(318))),
      m_elapsed(ValueLabel(this, PaddedDuration(0))),
      m_savedText(ValueLabel(this, SavingSizeText(0))),
      m_total(ValueLabel(this, SavingSizeText(bytes))),
      m_fileName(ValueLabel(this, {})),
      m_bar(new QProgressBar(this)) {
    setObjectName(QStringLiteral("recoveringDialog"));
    m_clock.start();
    m_bar->setObjectName(QStringLiteral("savingBar"));
    m_bar->setTextVisible(false);
    // Zero bytes gets a range of 1, so the bar can be shown full. At 1 GiB or more, the bar counts
    // MiB: 5 GiB gives a range of 5120. Below that, it counts bytes.
    m_bar->setRange(0, bytes == 0 ? 1 : static_cast<int>(m_inMiB ? bytes / kMiB : bytes));
    if (!m_inMiB && bytes > static_cast<uint64_t>(std::numeric_limits<int>::max())) m_bar->setMaximum(std::numeric_limits<int>::max());
    m_fileName->setMinimumWidth(360);
    m_fileName->setObjectName(QStringLiteral("savingFileName"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 12);
    grid->setVerticalSpacing(8);
    grid->setHorizontalSpacing(12);
    const auto row = [&](int line, int labelId, const char* english, QLabel* value) {
        grid->addWidget(new QLabel(ControlText(kSavingTemplate, labelId, QString::fromLatin1(english)), this), line, 0);
        grid->addWidget(value, line, 1);
    };
    // The labels' ids are those of their values plus 100.
    row(0, 1110, "Estimated Time Left:", m_remaining);
    row(1, 1111, "Elapsed Time:", m_elapsed);
    row(2, 1108, "Saved Data Size:", m_savedText);
    row(3, 1109, "Total Data Size:", m_total);
    row(4, 1112, "Saving File Name:", m_fileName);
    grid->addWidget(m_bar, 5, 0, 1, 2);
    grid->addWidget(CancelButton(), 6, 0, 1, 2, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    // The timer is connected here but started only by Run, so no refresh happens before the job.
    connect(&m_timer, &QTimer::timeout, this, &CRecoveringDlg::Refresh);
}

CRecoveringDlg::~CRecoveringDlg() = default;

int CRecoveringDlg::Answer() const {
    // While "Quit Saving?" is open the writer waits for the answer, so that
    // Yes stops it where the user pressed Cancel, not files later. Only the
    // job's thread waits: the interface's thread is the one asking.
    if (QThread::currentThread() != thread())
        while (Asking() && !Cancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Returns kCallbackCancel once cancelling is confirmed, otherwise 0. Every callback on this
    // dialog returns this value.
    return Cancelled() ? kCallbackCancel : 0;
}

core::RecoveryOutcome CRecoveringDlg::Run(core::RecoveryRequest request) {
    // The callback lives on Run's stack, which outlasts the job because RecoverFiles returns
    // before Run does.
    CFileRecoverCallback callback(this);
    request.progress = &callback;
    request.pump = Pump();
    // The clock restarts here, so the elapsed time counts from the start of the job, not from
    // construction.
    m_clock.restart();
    show();
    raise();
    // One Refresh and one event pass paint the dialog with its starting figures before
    // RecoverFiles takes over the thread.
    Refresh();
    QCoreApplication::processEvents();
    m_timer.start(kSavingRefreshMs);
    core::RecoveryOutcome outcome = core::RecoverFiles(request);
    m_timer.stop();
    // A last Refresh after the timer stops shows the final totals, which the last timer tick may
    // have missed.
    Refresh();
    hide();
    return outcome;
}

QString CRecoveringDlg::UnfinishedFile() const {
    std::lock_guard lock(m_mutex);
    // A name is returned only for a file that was begun, not finished, and had at least one byte
    // counted.
    return m_open && m_fileBytes.load() > 0 ? m_current : QString();
}

void CRecoveringDlg::Refresh() {
    const uint64_t saved = m_saved.load();
    // A negative reading is clamped to 0 before the unsigned conversion.
    const auto elapsed = static_cast<uint64_t>(std::max<qint64>(m_clock.elapsed(), 0));
    if (m_bytes == 0)
        m_bar->setValue(m_bar->maximum());
    else
        m_bar->setValue(static_cast<int>(std::min<uint64_t>(m_inMiB ? saved / kMiB : saved, static_cast<uint64_t>(m_bar->maximum()))));
    m_elapsed->setText(PaddedDuration(elapsed));
    // The estimate needs 5 s and some saved data. While the stop question is open, neither branch
    // runs, so the label keeps whatever it last showed.
    if (elapsed >= 5000 && saved > 0 && !Asking()) {
        const uint64_t left = m_bytes > saved ? m_bytes - saved : 0;
        // In floating point: bytes times milliseconds outgrows 64 bits.
        const double seconds = static_cast<double>(left) * static_cast<double>(elapsed) / static_cast<double>(saved) / 1000.0;
        m_remaining->setText(PaddedRemaining(static_cast<uint64_t>(seconds)));
    } else if (!Asking()) {
        m_remaining->setText(LoadString(318));
    }
    {
        std::lock_guard lock(m_mutex);
        // The name is read under the lock because BeginFile writes it from the worker thread.
        m_fileName->setText(m_current);
    }
    m_savedText->setText(SavingSizeText(saved));
    m_total->setText(SavingSizeText(m_bytes));
}

QString CRecoveringDlg::FileNameText() const { return m_fileName->text(); }
QString CRecoveringDlg::SavedText() const { return m_savedText->text(); }
QString CRecoveringDlg::RemainingText() const { return m_remaining->text(); }

// The stop question is LoadString(323), asked under this dialog's own window title.
bool CRecoveringDlg::AskToStop() { return AskQuestion(this, LoadString(323), windowTitle()); }

QString CRecoveringDlg::CancellingTitle() const { return LoadString(187); }

// ---- one file -------------------------------------------------------------

int CRBClickRecoverFileCallback::SetTotals(int /*fileCount*/, uint64_t totalBytes) {
    // The size and count are set and the clock restarted together, so each run starts its bar and
    // estimate from zero.
    m_dialog->m_size.store(totalBytes);
    m_dialog->m_done.store(0);
    m_dialog->m_clock.restart();
    return m_dialog->Answer();
}

int CRBClickRecoverFileCallback::FilesDone(int /*count*/) {
    // Fills the count up to the size, so the bar reads full. It returns 1 without consulting
    // Answer.
    m_dialog->m_done.store(m_dialog->m_size.load());
    return 1;
}

int CRBClickRecoverFileCallback::BytesDone(uint64_t bytes) {
    m_dialog->m_done.fetch_add(bytes);
    return m_dialog->Answer();
}

int CRBClickRecoverFileCallback::SubtractBytes(uint32_t bytes) {
    uint64_t done = m_dialog->m_done.load();
    while (!m_dialog->m_done.compare_exchange_weak(done, done - std::min<uint64_t>(done, bytes))) {
    }
    return m_dialog->Answer();
}

int CRBClickRecoverFileCallback::BeginFile(const char16_t* name) {
    std::lock_guard lock(m_dialog->m_mutex);
    // Unlike the multi-file callback, this tracks no open or done state, only the name shown in
    // the title.
    m_dialog->m_current = QString::fromUtf16(name ? name : u"");
    return m_dialog->Answer();
}

int CRBClickRecoverFileCallback::QueryCancel() { return m_dialog->Answer(); }

CRBClickRecoverFileDlg::CRBClickRecoverFileDlg(QWidget* parent)
    : CProgressDialog(parent, kOneFileTemplate, LoadString(195)),
      m_current(LoadString(195)),
      m_remaining(ValueLabel(this, LoadString(318))),
      m_bar(new QProgressBar(this)) {
    setObjectName(QStringLiteral("recoverFileDialog"));
    setWindowTitle(LoadString(195));
    // The cancel button reads "Abort". AskToStop returns true, so pressing it stops without a
    // question.
    CancelButton()->setText(ControlText(kOneFileTemplate, 2, QStringLiteral("Abort")));
    m_clock.start();
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_bar->setMinimumWidth(340);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(16, 16, 16, 12);
    grid->setVerticalSpacing(10);
    grid->addWidget(new QLabel(ControlText(kOneFileTemplate, 1185, QStringLiteral("Remaining Time:")), this), 0, 0);
    grid->addWidget(m_remaining, 0, 1, Qt::AlignRight);
    grid->addWidget(m_bar, 1, 0, 1, 2);
    grid->addWidget(CancelButton(), 2, 0, 1, 2, Qt::AlignRight);
    connect(&m_timer, &QTimer::timeout, this, &CRBClickRecoverFileDlg::Refresh);
}

CRBClickRecoverFileDlg::~CRBClickRecoverFileDlg() = default;

// Never waits: with no stop question, there is nothing to wait for.
int CRBClickRecoverFileDlg::Answer() const { return Cancelled() ? kCallbackCancel : 0; }

SingleFileOutcome CRBClickRecoverFileDlg::Run(IStorageDev& device, const CFileNode& node, const std::string& outputPath) {
    CRBClickRecoverFileCallback callback(this);
    // Properties may be null; then the size is 0 and no file is begun.
    const IFileProperties* properties = node.GetProperties();
    show();
    raise();
    QCoreApplication::processEvents();
    (void)callback.SetTotals(1, properties ? properties->GetSize() : 0);
    if (properties) (void)callback.BeginFile(properties->GetName());
    m_timer.start(kOneFileRefreshMs);
    const int written = RecoverSingleFile(&callback, &device, &node, outputPath, true, Pump());
    m_timer.stop();
    // Cancelled is read once, so the bar, the returned outcome and the warning all agree.
    const bool cancelled = Cancelled();
    // The timer is already stopped, so the bar is set to full here on success.
    if (written && !cancelled) m_bar->setValue(100);
    hide();
    // A cancel is returned as Cancelled even when nothing was written, and no warning is shown for
    // it.
    if (cancelled) return SingleFileOutcome::Cancelled;
    if (!written) {
        ShowMessage(parentWidget(), MessageKind::Warning, 196);
        return SingleFileOutcome::Failed;
    }
    return SingleFileOutcome::Saved;
}

void CRBClickRecoverFileDlg::Refresh() {
    const uint64_t size = m_size.load();
    const uint64_t done = std::min(m_done.load(), size);
    const auto elapsed = static_cast<uint64_t>(std::max<qint64>(m_clock.elapsed(), 0));
    if (elapsed >= 500) {
        const double seconds =
            done == 0 ? 0.0 : static_cast<double>(size - done) * static_cast<double>(elapsed) / static_cast<double>(done) / 1000.0 + 1.0;
        // Already one second added: shown as it is.
        const auto s = static_cast<uint64_t>(seconds);
        m_remaining->setText(QString::asprintf("%02llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
                                               static_cast<unsigned long long>(s % 3600 / 60),
                                               static_cast<unsigned long long>(s % 60)));
    } else {
        m_remaining->setText(LoadString(318));
    }
    // A zero size draws a full bar. Otherwise the bar shows the percentage done, such as 25 of 100
    // giving 25.
    m_bar->setValue(size == 0 ? 100 : static_cast<int>(done * 100 / size));
    // After a cancel, the title is no longer replaced by the file name.
    if (!Cancelled()) {
        std::lock_guard lock(m_mutex);
        setWindowTitle(m_current);
    }
}

int CRBClickRecoverFileDlg::BarValue() const { return m_bar->value(); }

QString CRBClickRecoverFileDlg::CancellingTitle() const { return LoadString(194); }

}  // namespace korvix::ui
