// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/PartitionMainFrame.h"

#include <QApplication>
#include <QCloseEvent>

#include "ui/pages/FileBrowserPage.h"
#include "ui/pages/FullScanPartitionPage.h"
#include "ui/pages/HomePage.h"
#include "ui/pages/RecModeController.h"
#include "ui/text/DRConfig.h"

namespace korvix::ui {

// Builds the window around a lost-partition controller whose first page is the drive choice, and
// routes window events to it. A resize lays out the top page. Closing asks only the file browser
// and full scan partition pages. Reactivation returns focus to the last widget inside the window
// that had it.
CPartitionMainFrame::CPartitionMainFrame(const QStringList& images, QWidget* parent)
    : QWidget(parent), m_controller(std::make_unique<PartitionRecModeController>(this)) {
    setObjectName(QStringLiteral("KPRWnd"));
    setWindowTitle(GetConfig().GetTitle());
    setWindowIcon(QIcon(QStringLiteral(":/images/korvix.png")));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(800, 600);
    // The mode is set before the first page is made, so the RAW type choice is in place before any
    // search.
    m_controller->SetMode(CDRRecModeController::kLostPartition);
    m_controller->Push(new CPartitionPartiPage(*m_controller, images));
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && isAncestorOf(now))
            m_lastFocus = now;
    });
}

CPartitionMainFrame::~CPartitionMainFrame() = default;

void CPartitionMainFrame::resizeEvent(QResizeEvent*) { m_controller->LayoutTop(); }

void CPartitionMainFrame::closeEvent(QCloseEvent* event) {
    // Only pages whose results would be lost ask before the window closes.
    CBasePage* top = m_controller->Top();
    // Every other page lets the window close without asking.
    const bool asks = qobject_cast<CPartitionFileBrowserPage*>(top) || qobject_cast<CLRFullScanPartitionPage*>(top);
    if (asks && !top->CanLeave()) {
        event->ignore();
        return;
    }
    event->accept();
}

void CPartitionMainFrame::changeEvent(QEvent* event) {
    // m_lastFocus is a QPointer, so a widget deleted along with its page leaves it null and
    // nothing is focused.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_lastFocus)
        m_lastFocus->setFocus();
    QWidget::changeEvent(event);
}

}  // namespace korvix::ui
