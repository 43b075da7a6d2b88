// SPDX-License-Identifier: GPL-3.0-or-later
// "Saving files": the progress of saving the checked files, and the one
// file saved from a file's context menu. The writer reports from its worker
// thread; the callbacks only touch atomics and a locked name, and a timer on
// the interface thread shows them while the caller waits in the job's pump.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <mutex>

#include "core/Recovery.h"
#include "ui/progress/ProgressDialog.h"

class QLabel;
class QProgressBar;

namespace korvix::ui {

/// "%.2f GB", "%.2f MB", "%.2f KB" or "%I64d Byte" of `bytes`.
[[nodiscard]] QString SavingSizeText(uint64_t bytes);

class CRecoveringDlg;

class CFileRecoverCallback final : public IFileRecoverCallback {
public:
    explicit CFileRecoverCallback(CRecoveringDlg* dialog) : m_dialog(dialog) {}
    int SetTotals(int fileCount, uint64_t totalBytes) override;
    int FilesDone(int count) override;
    int BytesDone(uint64_t bytes) override;
    int SubtractBytes(uint32_t bytes) override;
    int BeginFile(const char16_t* name) override;
    int QueryCancel() override;

private:
    CRecoveringDlg* m_dialog;
};

class CRecoveringDlg final : public CProgressDialog {
    Q_OBJECT
public:
    /// The checked files' count and size, which the bar and the estimate
    /// measure against.
    CRecoveringDlg(QWidget* parent, uint64_t files, uint64_t bytes);
    ~CRecoveringDlg() override;

    /// Shows the dialog and saves through `request` with this dialog as its
    /// progress and pump; hides it again when the job has returned.
    core::RecoveryOutcome Run(core::RecoveryRequest request);

    /// The file being written when saving stopped with some of its bytes
    /// written, "" when none was cut short.
    [[nodiscard]] QString UnfinishedFile() const;
    [[nodiscard]] uint64_t BytesSaved() const { return m_saved.load(); }
    [[nodiscard]] int FilesSaved() const { return m_filesDone.load(); }
    /// Shows the latest figures now (the timer does so every second).
    void Refresh();
    [[nodiscard]] QString FileNameText() const;
    [[nodiscard]] QString SavedText() const;
    [[nodiscard]] QString RemainingText() const;

private:
    friend class CFileRecoverCallback;
    [[nodiscard]] int Answer() const;  // kCallbackCancel once stopping was confirmed

    bool AskToStop() override;
    [[nodiscard]] QString CancellingTitle() const override;

    const uint64_t m_files;
    const uint64_t m_bytes;
    const bool m_inMiB;  // 1 GiB and more: the bar counts MiB
    std::atomic<int> m_filesDone{0};
    std::atomic<uint64_t> m_saved{0};
    std::atomic<uint64_t> m_fileBytes{0};  // of m_current since it began
    mutable std::mutex m_mutex;
    QString m_current;     // under m_mutex
    bool m_open = false;   // under m_mutex: m_current begun and not done
    QElapsedTimer m_clock;
    QTimer m_timer;
    QLabel* m_remaining;
    QLabel* m_elapsed;
    QLabel* m_savedText;
    QLabel* m_total;
    QLabel* m_fileName;
    QProgressBar* m_bar;
};

class CRBClickRecoverFileDlg;

class CRBClickRecoverFileCallback final : public IFileRecoverCallback {
public:
    explicit CRBClickRecoverFileCallback(CRBClickRecoverFileDlg* dialog) : m_dialog(dialog) {}
    int SetTotals(int fileCount, uint64_t totalBytes) override;
    int FilesDone(int count) override;
    int BytesDone(uint64_t bytes) override;
    int SubtractBytes(uint32_t bytes) override;
    int BeginFile(const char16_t* name) override;
    int QueryCancel() override;

private:
    CRBClickRecoverFileDlg* m_dialog;
};

/// The outcome of saving one file.
enum class SingleFileOutcome { Saved, Failed, Cancelled };

class CRBClickRecoverFileDlg final : public CProgressDialog {
    Q_OBJECT
public:
    explicit CRBClickRecoverFileDlg(QWidget* parent);
    ~CRBClickRecoverFileDlg() override;

    /// Writes `node` of `device` to exactly `outputPath`.
    SingleFileOutcome Run(IStorageDev& device, const CFileNode& node, const std::string& outputPath);
    void Refresh();
    [[nodiscard]] int BarValue() const;

private:
    friend class CRBClickRecoverFileCallback;
    [[nodiscard]] int Answer() const;
    bool AskToStop() override { return true; }  // Abort stops without a question
    [[nodiscard]] QString CancellingTitle() const override;

    std::atomic<uint64_t> m_size{0};
    std::atomic<uint64_t> m_done{0};
    mutable std::mutex m_mutex;
    QString m_current;  // under m_mutex
    QElapsedTimer m_clock;
    QTimer m_timer;
    QLabel* m_remaining;
    QProgressBar* m_bar;
};

}  // namespace korvix::ui
