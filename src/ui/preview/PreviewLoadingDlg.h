// SPDX-License-Identifier: GPL-3.0-or-later
// "Loading...": the found file copied into its temporary file by the
// recovery writer on a helper thread, with a bar and Abort. The writer's
// callbacks only touch atomics; a timer on the interface thread shows them.
#pragma once

#include <QTimer>
#include <atomic>
#include <string>

#include "fs/tree/FileNode.h"
#include "recover/FileRecoverCallback.h"
#include "storage/IStorageDev.h"
#include "ui/progress/ProgressDialog.h"

class QProgressBar;

namespace korvix::ui {

class CPreviewLoadingDlg;

/// "%.2f GBs", "%.2f MBs", "%.2f KBs" or "%llu Bytes" of `bytes`.
[[nodiscard]] QString LoadingSizeText(uint64_t bytes);

class CFilePreViewLoadingCallback final : public IFileRecoverCallback {
public:
    explicit CFilePreViewLoadingCallback(CPreviewLoadingDlg* dialog) : m_dialog(dialog) {}
    int SetTotals(int fileCount, uint64_t totalBytes) override;
    int FilesDone(int count) override;
    int BytesDone(uint64_t bytes) override;
    int SubtractBytes(uint32_t bytes) override;
    int BeginFile(const char16_t* name) override;
    int QueryCancel() override;

private:
    CPreviewLoadingDlg* m_dialog;
};

enum class LoadOutcome { Loaded, Failed, Aborted };

class CPreviewLoadingDlg final : public CProgressDialog {
    Q_OBJECT
public:
    explicit CPreviewLoadingDlg(QWidget* parent);
    ~CPreviewLoadingDlg() override;

    /// Shows the dialog and copies `node` of `device` into `path` (an
    /// existing file of ours, truncated). Failed shows message 192 first.
    /// The caller deletes `path` after Failed or Aborted.
    LoadOutcome Run(IStorageDev& device, const CFileNode& node, const std::string& path);
    [[nodiscard]] int BarValue() const;
    [[nodiscard]] uint64_t BytesDone() const { return m_done.load(); }
    void Refresh();

private:
    friend class CFilePreViewLoadingCallback;
    [[nodiscard]] int Answer() const { return Cancelled() ? kCallbackCancel : 0; }
    bool AskToStop() override { return true; }  // Abort stops without a question
    [[nodiscard]] QString CancellingTitle() const override;

    std::atomic<uint64_t> m_total{0};
    std::atomic<uint64_t> m_done{0};
    QTimer m_timer;
    QProgressBar* m_bar;
};

}  // namespace korvix::ui
