// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/WizardButtons.h"

#include <QPushButton>
#include <QWidget>

#include "ui/pages/PageCommands.h"
#include "ui/text/Fonts.h"
#include "ui/text/Strings.h"

namespace korvix::ui {
namespace {

constexpr int kRowAboveBottom = 36;
constexpr int kRightMargin = 30;
constexpr int kLeftMargin = 12;

}  // namespace

void CWizardBtnGroup::CreateButtons(QWidget* page) {
    auto make = [&](int command, int textId, int tipId) {
        auto* button = new QPushButton(LoadString(textId), page);
        button->setObjectName(QStringLiteral("command%1").arg(command));
        button->setFont(DesignFont(11));
        button->setAutoDefault(false);
        if (tipId != 0)
            button->setToolTip(LoadString(tipId));
        connect(button, &QPushButton::clicked, this, [this, command] { emit Command(command); });
        return button;
    };
    m_home = make(kCmdHome, 316, 102);
    m_back = make(kCmdBack, 315, 103);
    m_next = make(kCmdNext, 314, 104);
    m_help = make(kCmdHelp, 360, 0);
}

QRect CWizardBtnGroup::Layout(int width, int height) {
    const int top = height - kRowAboveBottom;
    const int nextLeft = width - kRightMargin - kButtonWidth;
    const int backLeft = nextLeft - 2 - kButtonWidth;
    const int homeLeft = backLeft - 12 - kButtonWidth;
    const QSize size(kButtonWidth, kButtonHeight);
    m_next->setGeometry(QRect(QPoint(nextLeft, top), size));
    m_back->setGeometry(QRect(QPoint(backLeft, top), size));
    m_home->setGeometry(QRect(QPoint(homeLeft, top), size));
    m_help->setGeometry(QRect(QPoint(kLeftMargin, top), size));
    return QRect(kLeftMargin, top, width - kLeftMargin - kRightMargin, kButtonHeight);
}

}  // namespace korvix::ui
