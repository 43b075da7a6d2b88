// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/preview/PreviewLoadingDlg.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <sys/stat.h>

#include "fs/tree/FileProperties.h"
#include "recover/RecoverJobs.h"
#include "ui/text/MessageBoxes.h"
#include "ui/text/ResourceManager.h"
#include "ui/text/Strings.h"

namespace korvix::ui {
namespace {

// Copies one found file into its temporary path while showing a bar and Abort. The recovery writer
// reports through CFilePreViewLoadingCallback, which only updates the dialog's atomics and answers
// kCallbackCancel once cancelled. A half-second timer on the interface thread turns those atomics
// into the bar and its tooltip. Run blocks in RecoverSingleFile while the pump keeps the interface
// responsive.
constexpr int kLoadingTemplate = 303;
constexpr int kLoadingText = 1000;  // the static text of the template
constexpr int kRefreshMs = 500;

}  // namespace

// Uses the largest binary unit the value reaches. Example: 1,572,864 bytes prints as 1.50 MBs;
// 1023 prints as 1023 Bytes.
QString LoadingSizeText(uint64_t bytes) {
    const auto scaled = [&](int shift, const char* unit) {
        return QString::asprintf("%.2f %s", static_cast<double>(bytes) / static_cast<double>(uint64_t{1} << shift), unit);
    };
    if (bytes >= (uint64_t{1} << 30)) return scaled(30, "GBs");
    if (bytes >= (uint64_t{1} << 20)) return scaled(20, "MBs");
    if (bytes >= (uint64_t{1} << 10)) return scaled(10, "KBs");
    return QString::asprintf("%llu Bytes", static_cast<unsigned long long>(bytes));
}

int CFilePreViewLoadingCallback::SetTotals(int /*fileCount*/, uint64_t totalBytes) {
    m_dialog->m_total.store(totalBytes);
    return m_dialog->Answer();
}

int CFilePreViewLoadingCallback::FilesDone(int /*count*/) { return m_dialog->Answer(); }

int CFilePreViewLoadingCallback::BytesDone(uint64_t bytes) {
    m_dialog->m_done.fetch_add(bytes);
    return m_dialog->Answer();
}

// The loop retries with a fresh value when another call changed m_done meanwhile. It never goes
// below zero: 100 done minus 300 leaves 0.
int CFilePreViewLoadingCallback::SubtractBytes(uint32_t bytes) {
    uint64_t done = m_dialog->m_done.load();
    while (!m_dialog->m_done.compare_exchange_weak(done, done - std::min<uint64_t>(done, bytes))) {
    }
    return m_dialog->Answer();
}

int CFilePreViewLoadingCallback::BeginFile(const char16_t* /*name*/) { return m_dialog->Answer(); }

int CFilePreViewLoadingCallback::QueryCancel() { return m_dialog->Answer(); }

CPreviewLoadingDlg::CPreviewLoadingDlg(QWidget* parent)
    : CProgressDialog(parent, kLoadingTemplate, LoadString(191)), m_bar(new QProgressBar(this)) {
    setObjectName(QStringLiteral("previewLoadingDialog"));
    setWindowTitle(LoadString(191));
    CancelButton()->setText(ControlText(kLoadingTemplate, 2, QStringLiteral("Abort")));
    CancelButton()->setObjectName(QStringLiteral("abortButton"));
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_bar->setMinimumWidth(300);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->setSpacing(10);
    layout->addWidget(new QLabel(ControlText(kLoadingTemplate, kLoadingText, QStringLiteral("Loading file, please wait...")), this));
    layout->addWidget(m_bar);
    layout->addWidget(CancelButton(), 0, Qt::AlignRight);
    connect(&m_timer, &QTimer::timeout, this, &CPreviewLoadingDlg::Refresh);
}

CPreviewLoadingDlg::~CPreviewLoadingDlg() = default;

// The total is stored before showing so the first tick has a denominator. processEvents lets the
// dialog paint before the blocking copy. A cancel is reported as Aborted, with no message,
// whatever was written.
LoadOutcome CPreviewLoadingDlg::Run(IStorageDev& device, const CFileNode& node, const std::string& path) {
    CFilePreViewLoadingCallback callback(this);
    const IFileProperties* properties = node.GetProperties();
    (void)callback.SetTotals(1, properties ? properties->GetSize() : 0);
    if (parentWidget()) move(parentWidget()->window()->geometry().center() - rect().center());
    show();
    raise();
    QCoreApplication::processEvents();
    m_timer.start(kRefreshMs);
    // The writer saving uses, on its helper thread; this thread pumps.
    const int written = RecoverSingleFile(&callback, &device, &node, path, true, Pump());
    m_timer.stop();
    hide();
    if (Cancelled()) return LoadOutcome::Aborted;
    if (!written) {
        ShowMessage(parentWidget(), MessageKind::Warning, 192);
        return LoadOutcome::Failed;
    }
    m_bar->setValue(100);
    // The writer gives a read-only file's mode; the copy stays ours alone.
    (void)::chmod(path.c_str(), 0600);
    return LoadOutcome::Loaded;
}

void CPreviewLoadingDlg::Refresh() {
    const uint64_t total = m_total.load();
    const uint64_t done = std::min(m_done.load(), total);
    // Done is capped at total so the bar never passes 100, and a zero total shows full rather than
    // dividing by zero. Example: 30 of 120 bytes shows 25.
    m_bar->setValue(total == 0 ? 100 : static_cast<int>(done * 100 / total));
    m_bar->setToolTip(LoadingSizeText(done) + QStringLiteral(" / ") + LoadingSizeText(total));
}

int CPreviewLoadingDlg::BarValue() const { return m_bar->value(); }

QString CPreviewLoadingDlg::CancellingTitle() const { return LoadString(194); }

}  // namespace korvix::ui
