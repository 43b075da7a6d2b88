// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/progress/ProgressDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

#include "ui/text/Fonts.h"
#include "ui/text/ResourceManager.h"

namespace korvix::ui {
namespace {

constexpr int kCancelControl = 2;  // the dialogs' Cancel button

}  // namespace

CProgressDialog::CProgressDialog(QWidget* parent, int templateId, const QString& englishCaption)
    : QDialog(parent),
      m_templateId(templateId),
      m_cancel(new QPushButton(ControlText(templateId, kCancelControl, QStringLiteral("Cancel")), this)) {
    setWindowTitle(DialogText(templateId, englishCaption));
    setFont(DesignFont(12));
    // Modal to the main window, which stays inert while the job runs, yet
    // shown without a nested loop: the caller waits in the job's pump.
    setWindowModality(Qt::WindowModal);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    m_cancel->setMinimumWidth(90);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &CProgressDialog::OnCancel);
}

MessagePump CProgressDialog::Pump() {
    return [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); };
}

void CProgressDialog::OnCancel() {
    if (Cancelled() || m_asking)
        return;
    m_asking = true;
    const bool stop = AskToStop();
    // Cancelled before the question is over, so that a job waiting for the
    // answer never sees a moment with neither.
    if (stop)
        m_cancelled.store(true);
    m_asking = false;
    if (!stop)
        return;
    m_cancel->setEnabled(false);
    setWindowTitle(CancellingTitle());
}

void CProgressDialog::keyPressEvent(QKeyEvent* event) {
    // Enter and Escape neither close the dialog nor press Cancel.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CProgressDialog::closeEvent(QCloseEvent* event) {
    // The job owns the dialog's lifetime: closing the window asks to stop.
    event->ignore();
    OnCancel();
}

}  // namespace korvix::ui
