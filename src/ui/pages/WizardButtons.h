// SPDX-License-Identifier: GPL-3.0-or-later
// The row of wizard buttons at the foot of a page: Help on the left; Home,
// Back and Next on the right.
#pragma once

#include <QObject>
#include <QRect>

class QPushButton;
class QWidget;

namespace korvix::ui {

class CWizardBtnGroup : public QObject {
    Q_OBJECT
public:
    static constexpr int kButtonWidth = 75;
    static constexpr int kButtonHeight = 24;

    explicit CWizardBtnGroup(QObject* parent = nullptr) : QObject(parent) {}

    /// Makes the buttons as children of `page`.
    virtual void CreateButtons(QWidget* page);
    /// Places the buttons for a page of `width` x `height`; the row's rectangle.
    virtual QRect Layout(int width, int height);

    [[nodiscard]] QPushButton* Home() const { return m_home; }
    [[nodiscard]] QPushButton* Back() const { return m_back; }
    [[nodiscard]] QPushButton* Next() const { return m_next; }
    [[nodiscard]] QPushButton* Help() const { return m_help; }

signals:
    void Command(int command);

protected:
    QPushButton* m_home = nullptr;
    QPushButton* m_back = nullptr;
    QPushButton* m_next = nullptr;
    QPushButton* m_help = nullptr;
};

/// This edition's buttons: the row without the description line.
class CPartitionWizardBtns final : public CWizardBtnGroup {
    Q_OBJECT
public:
    using CWizardBtnGroup::CWizardBtnGroup;
};

}  // namespace korvix::ui
