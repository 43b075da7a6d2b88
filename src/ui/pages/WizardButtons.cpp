// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/WizardButtons.h"

#include <QPushButton>
#include <QWidget>
#include <algorithm>

#include "ui/pages/PageCommands.h"
#include "ui/text/Fonts.h"
#include "ui/text/Strings.h"

namespace korvix::ui {
namespace {

constexpr int kRowAboveBottom = 36;
constexpr int kRightMargin = 30;
constexpr int kLeftMargin = 12;
constexpr int kTextPadding = 16;

// The design's width, or what a longer text in another language needs.
int WidthFor(const QPushButton& button) {
    // A text 90 pixels wide gives a button 106 wide; a text 40 pixels wide gives 56, below the
    // design's 75, which wins.
    return std::max(CWizardBtnGroup::kButtonWidth, button.fontMetrics().horizontalAdvance(button.text()) + kTextPadding);
}

}  // namespace

void CWizardBtnGroup::CreateButtons(QWidget* page) {
    auto make = [&](int command, int textId, int tipId) {
        auto* button = new QPushButton(LoadString(textId), page);
        // Each button is named "command" followed by its command's value.
        button->setObjectName(QStringLiteral("command%1").arg(command));
        button->setFont(DesignFont(11));
        // Focus alone does not make the button the default that Enter presses.
        button->setAutoDefault(false);
        // Id 0 means no tooltip; Help is made with it.
        if (tipId != 0)
            button->setToolTip(LoadString(tipId));
        // A click sends Command with the button's command value, not the button itself.
        connect(button, &QPushButton::clicked, this, [this, command] { emit Command(command); });
        return button;
    };
    m_home = make(kCmdHome, 316, 102);
    m_back = make(kCmdBack, 315, 103);
    m_next = make(kCmdNext, 314, 104);
    m_help = make(kCmdHelp, 360, 0);
}

QRect CWizardBtnGroup::Layout(int width, int height) {
    // Placed right to left from the right margin: Back 2 pixels left of Next, Home 12 left of
    // Back. With a width of 600 and every button 75 wide, Next starts at 495, Back at 418 and Home
    // at 331; Help stays at 12.
    const int top = height - kRowAboveBottom;
    const int nextLeft = width - kRightMargin - WidthFor(*m_next);
    const int backLeft = nextLeft - 2 - WidthFor(*m_back);
    const int homeLeft = backLeft - 12 - WidthFor(*m_home);
    m_next->setGeometry(nextLeft, top, WidthFor(*m_next), kButtonHeight);
    m_back->setGeometry(backLeft, top, WidthFor(*m_back), kButtonHeight);
    m_home->setGeometry(homeLeft, top, WidthFor(*m_home), kButtonHeight);
    m_help->setGeometry(kLeftMargin, top, WidthFor(*m_help), kButtonHeight);
    // The row spans both margins whatever the buttons' widths; for a width of 600 it is at x 12
    // and 558 wide.
    return QRect(kLeftMargin, top, width - kLeftMargin - kRightMargin, kButtonHeight);
}

}  // namespace korvix::ui
