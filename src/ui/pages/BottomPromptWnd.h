// SPDX-License-Identifier: GPL-3.0-or-later
// A tip line at the foot of a list.
#pragma once

#include <QWidget>

namespace korvix::ui {

class CBottomPromptWnd final : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ Text WRITE SetText)
public:
    static constexpr int kHeight = 24;

    CBottomPromptWnd(QWidget* parent, const QString& text);
    [[nodiscard]] QString Text() const { return m_text; }
    void SetText(const QString& text) {
        m_text = text;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

}  // namespace korvix::ui
