// SPDX-License-Identifier: GPL-3.0-or-later
// What every page has: the header band, the toolbar strip, the wizard
// buttons, the page's light background, and the questions asked before
// the page is left.
#pragma once

#include <QWidget>

#include "ui/pages/WizardButtons.h"

namespace korvix::ui {

class CDRRecModeController;
class CDRToolbar;
class CPartitionTitleHead;

class CBasePage : public QWidget {
    Q_OBJECT
public:
    /// Margins of the page's content between the toolbar and the buttons.
    static constexpr int kContentTop = 100;
    static constexpr int kContentBottomMargin = 50;
    static constexpr int kContentSideMargin = 6;

    ~CBasePage() override;

    /// Asked before the page is left by Back, Home or closing the window.
    [[nodiscard]] virtual bool CanLeave() { return true; }
    /// Builds and pushes the next page for the item at `row` of the page's list.
    virtual void OpenItem(int row) { (void)row; }

    [[nodiscard]] CDRToolbar& Toolbar() const { return *m_toolbar; }
    [[nodiscard]] CWizardBtnGroup& Buttons() const { return *m_buttons; }
    [[nodiscard]] CPartitionTitleHead& Header() const { return *m_header; }
    [[nodiscard]] CDRRecModeController& Controller() const { return m_controller; }

    /// Acts on a command as its button does.
    void RunCommand(int command) { OnCommand(command); }

protected:
    /// `instructionId` is the step's instruction, also the Next tooltip.
    CBasePage(CDRRecModeController& controller, int instructionId, int nextTipId);
    /// Handles a command; the default goes Home, Back, opens Help and the
    /// language menu, and hands Next to OnNext.
    virtual void OnCommand(int command);
    virtual void OnNext() {}
    /// A new language was applied from this page's menu. Every open page
    /// has followed it already (changeEvent); the home page is built again.
    virtual void OnLanguageApplied();
    /// After a language switch, for the texts the page composes itself (the
    /// numbered texts set through SetTextId follow on their own); the page
    /// keeps its state: selection, checks, scroll position, sort order.
    virtual void Retranslate() {}
    /// Places the page's content in `area`.
    virtual void LayoutContent(const QRect& area) { (void)area; }
    [[nodiscard]] QRect ContentArea() const;

    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    /// Tab and Shift+Tab go through the page's content in the order it was
    /// made, then Home, Back, Next and Help.
    bool focusNextPrevChild(bool next) override;

private:
    CDRRecModeController& m_controller;
    int m_instructionId;
    CPartitionTitleHead* m_header;
    CDRToolbar* m_toolbar;
    CWizardBtnGroup* m_buttons;
};

}  // namespace korvix::ui
