// SPDX-License-Identifier: GPL-3.0-or-later
// What every progress dialog shares: a cancel flag set once the user
// confirmed stopping (never cleared), a Cancel button that asks first, and
// keys that cannot close the dialog by accident. The job's callbacks run on
// its worker thread and only touch atomics or locked copies; timers on the
// interface thread show them.
#pragma once

#include <QDialog>
#include <atomic>

#include "platform/WorkerJob.h"

class QPushButton;

namespace korvix::ui {

class CProgressDialog : public QDialog {
    Q_OBJECT
public:
    [[nodiscard]] bool Cancelled() const { return m_cancelled.load(); }
    /// The pump for RunJobWithPump: dispatches the interface's events, so
    /// that the timers refresh the dialog while the caller waits.
    [[nodiscard]] static MessagePump Pump();
    /// Asks to stop as the Cancel button does (tests).
    void RequestCancel() { OnCancel(); }

protected:
    /// The caption and the Cancel text come from dialog `templateId` of the
    /// current language, else the English given.
    CProgressDialog(QWidget* parent, int templateId, const QString& englishCaption);
    [[nodiscard]] int TemplateId() const { return m_templateId; }
    /// The question before stopping; true when the user answered Yes.
    virtual bool AskToStop() = 0;
    /// The title the dialog takes once stopping was confirmed.
    [[nodiscard]] virtual QString CancellingTitle() const = 0;
    [[nodiscard]] QPushButton* CancelButton() const { return m_cancel; }
    /// Set while the stop question is open: estimates hold still.
    [[nodiscard]] bool Asking() const { return m_asking.load(); }

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnCancel();

    std::atomic<bool> m_cancelled{false};
    int m_templateId;
    std::atomic<bool> m_asking{false};  // read by the job's thread too
    QPushButton* m_cancel;
};

}  // namespace korvix::ui
