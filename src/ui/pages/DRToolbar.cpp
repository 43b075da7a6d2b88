// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/DRToolbar.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QToolButton>

#include "ui/text/Fonts.h"
#include "ui/text/TextIds.h"

namespace korvix::ui {

// The layout starts out holding only a stretch, which AddButton keeps last so the buttons pack to
// the left in the order they are added.
CDRToolbar::CDRToolbar(QWidget* parent) : QWidget(parent), m_layout(new QHBoxLayout(this)) {
    setObjectName(QStringLiteral("pageToolbar"));
    setFixedHeight(kHeight);
    m_layout->setContentsMargins(8, 5, 8, 5);
    m_layout->setSpacing(4);
    m_layout->addStretch(1);
    // The style sheet is set on the toolbar, so it also reaches buttons created later by
    // AddButton.
    setStyleSheet(QStringLiteral(
        "QToolButton { border: 1px solid transparent; border-radius: 4px; padding: 2px 8px; color: #1E1E1E; }"
        "QToolButton:hover { border-color: #A4A496; background: #F4F6F9; }"
        "QToolButton:pressed, QToolButton:checked { border-color: #8C8C80; background: #DCE0E6; }"
        "QToolButton:disabled { color: #9A9A9A; }"
        // The focus shows as everywhere else in the program.
        "QToolButton:focus { border: 1px dotted #222222; }"));
}

// Each click emits Command with the button's command id. If a command id is added twice, the map
// keeps only the newer button, but both stay in the layout.
QToolButton* CDRToolbar::AddButton(int command, int textId, int tipId, const QIcon& icon, bool checkable) {
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("command%1").arg(command));
    SetTextId(button, textId);
    SetToolTipId(button, tipId);
    button->setIcon(icon);
    button->setIconSize(QSize(24, 24));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setFont(DesignFont(12));
    button->setCheckable(checkable);
    button->setFixedHeight(38);
    connect(button, &QToolButton::clicked, this, [this, command] { emit Command(command); });
    // The button is inserted just before the trailing stretch: with two buttons already present,
    // count() is 3 and the new one goes in at index 2.
    m_layout->insertWidget(m_layout->count() - 1, button);
    m_buttons[command] = button;
    return button;
}

// Returns null for a command that was never added.
QToolButton* CDRToolbar::Button(int command) const {
    auto it = m_buttons.find(command);
    return it == m_buttons.end() ? nullptr : it->second;
}

void CDRToolbar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The fill is a vertical light-to-darker gradient, and a grey line on the last row separates
    // the strip from the content below.
    QLinearGradient strip(0, 0, 0, height());
    strip.setColorAt(0, QColor(0xFB, 0xFC, 0xFD));
    strip.setColorAt(1, QColor(0xE9, 0xEC, 0xF1));
    painter.fillRect(rect(), strip);
    painter.setPen(QColor(0xC8, 0xCC, 0xD2));
    painter.drawLine(0, height() - 1, width(), height() - 1);
}

}  // namespace korvix::ui
