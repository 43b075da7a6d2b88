// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/BasePage.h"

#include <QApplication>
#include <QPainter>
#include <QPushButton>

#include "ui/pages/DRToolbar.h"
#include "ui/pages/DlgHeader.h"
#include "ui/pages/PageCommands.h"
#include "ui/pages/RecModeController.h"
#include "ui/text/DRConfig.h"
#include "ui/text/Languages.h"
#include "ui/text/MessageBoxes.h"
#include "ui/text/Strings.h"
#include "ui/text/TextIds.h"

namespace korvix::ui {

CBasePage::CBasePage(CDRRecModeController& controller, int instructionId, int nextTipId)
    : QWidget(controller.Frame()),
      m_controller(controller),
      m_instructionId(instructionId),
      m_header(new CPartitionTitleHead(this, controller.GetModeIcon(), controller.GetModeTitle(),
                                       LoadString(instructionId))),
      m_toolbar(new CDRToolbar(this)),
      m_buttons(new CPartitionWizardBtns(this)) {
    // paintEvent fills the whole rectangle, so Qt need not clear the page before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_buttons->CreateButtons(this);
    // The tooltip is set only after CreateButtons, since the Next button exists only from then on.
    SetToolTipId(m_buttons->Next(), nextTipId);
    // Pages with a list hand the focus to it instead.
    setFocusProxy(m_buttons->Next());
    connect(m_buttons, &CWizardBtnGroup::Command, this, &CBasePage::OnCommand);
    connect(m_toolbar, &CDRToolbar::Command, this, &CBasePage::OnCommand);
    // The header's language link goes through OnCommand too, so a page that overrides OnCommand
    // also sees kCmdLanguage.
    connect(m_header, &CPartitionTitleHead::LanguageRequested, this, [this] { OnCommand(kCmdLanguage); });
}

CBasePage::~CBasePage() = default;

bool CBasePage::focusNextPrevChild(bool next) {
    // Qt's own chain loses the wizard's buttons once a page hands its focus
    // to a list (the proxy moves that list in the chain), so the page keeps
    // its own order.
    const QList<QPushButton*> wizard{m_buttons->Home(), m_buttons->Back(), m_buttons->Next(), m_buttons->Help()};
    const auto takesTab = [this](QWidget* widget) {
        return widget->isVisibleTo(this) && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
               !widget->focusProxy();
    };
    QList<QWidget*> chain;
    // Content widgets come first, in findChildren order; the four wizard buttons are excluded here
    // and added after, in their fixed order. qobject_cast gives null for non-buttons, which
    // matches no wizard entry.
    for (QWidget* widget : findChildren<QWidget*>())
        if (!wizard.contains(qobject_cast<QPushButton*>(widget)) && takesTab(widget))
            chain << widget;
    for (QPushButton* button : wizard)
        if (takesTab(button))
            chain << button;
    if (chain.isEmpty())
        return QWidget::focusNextPrevChild(next);
    QWidget* focus = QApplication::focusWidget();
    qsizetype at = -1;
    // The first entry that is or contains the focused widget counts, so focus deep inside a
    // composite child still finds its place.
    for (qsizetype i = 0; i < chain.size() && at < 0; ++i)
        if (chain[i] == focus || chain[i]->isAncestorOf(focus))
            at = i;
    const qsizetype count = chain.size();
    // Steps wrap around: with 5 entries, Tab from entry 4 goes to 0 and Shift+Tab from 0 goes to
    // 4. With focus outside the chain, Tab goes to the first entry and Shift+Tab to the last.
    const qsizetype to = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void CBasePage::OnCommand(int command) {
    switch (command) {
        case kCmdHome:
            // Home and Back leave only when the page agrees through CanLeave; otherwise the
            // command is dropped.
            if (CanLeave())
                m_controller.Home();
            break;
        case kCmdBack:
            if (CanLeave())
                m_controller.Back();
            break;
        case kCmdNext: OnNext(); break;
        case kCmdHelp: OpenConfigPage(GetConfig().GetSupportPage()); break;
        case kCmdLanguage:
            switch (ShowLanguageMenu(m_header->LanguageLink())) {
                // This returns without touching m_header, because after a language switch the page
                // may already be destroyed.
                case LanguageMenuResult::Applied: OnLanguageApplied(); return;  // the page may be gone now
                case LanguageMenuResult::Failed:
                    ShowMessage(this, MessageKind::Error, LoadString(741));
                    break;
                default: break;
            }
            m_header->update();  // the header shows the choice even when applying it failed
            break;
        default: break;
    }
}

void CBasePage::OnLanguageApplied() { m_header->update(); }

QRect CBasePage::ContentArea() const {
    return QRect(kContentSideMargin, kContentTop, width() - 2 * kContentSideMargin,
                 height() - kContentTop - kContentBottomMargin);
}

void CBasePage::resizeEvent(QResizeEvent*) {
    // The header sits at the top with the toolbar just below it. The content area is inset 6 at
    // the sides, starts at 100 and leaves 50 at the bottom; e.g. an 800×600 page gives (6, 100,
    // 788, 450).
    m_header->setGeometry(0, 0, width(), CDlgHeader::kHeight);
    m_toolbar->setGeometry(0, CDlgHeader::kHeight, width(), CDRToolbar::kHeight);
    m_buttons->Layout(width(), height());
    LayoutContent(ContentArea());
}

void CBasePage::changeEvent(QEvent* event) {
    // The base handler runs first; only language changes are handled here.
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    // The numbered texts of the buttons are loaded already; the header and
    // what the page composes follow, and the buttons take their new widths.
    m_header->SetTexts(m_controller.GetModeTitle(), LoadString(m_instructionId));
    Retranslate();
    // The buttons are laid out again because their new texts change their widths, and the content
    // follows.
    m_buttons->Layout(width(), height());
    LayoutContent(ContentArea());
}

void CBasePage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The fill covers the whole page on every paint, which the opaque-paint attribute relies on.
    painter.fillRect(rect(), QColor(0xE7, 0xEA, 0xEF));
}

}  // namespace korvix::ui
