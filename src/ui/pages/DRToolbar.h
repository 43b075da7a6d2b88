// SPDX-License-Identifier: GPL-3.0-or-later
// The strip of large page buttons under the header; each button sends its
// command id to the page.
#pragma once

#include <QWidget>
#include <map>

class QHBoxLayout;
class QToolButton;

namespace korvix::ui {

class CDRToolbar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 50;

    explicit CDRToolbar(QWidget* parent);

    /// Adds a button with the texts of strings `textId` and `tipId`.
    QToolButton* AddButton(int command, int textId, int tipId, const QIcon& icon, bool checkable = false);
    [[nodiscard]] QToolButton* Button(int command) const;

signals:
    void Command(int command);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* m_layout;
    std::map<int, QToolButton*> m_buttons;
};

}  // namespace korvix::ui
