// SPDX-License-Identifier: GPL-3.0-or-later
// The dark band across the top of every page: the mode's icon, its title
// and the instruction of the step; the edition's band adds the language link.
#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;

namespace korvix::ui {

class CDlgHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 50;

    CDlgHeader(QWidget* parent, const QPixmap& icon, const QString& title, const QString& instruction);
    [[nodiscard]] QString Title() const { return m_title; }
    [[nodiscard]] QString Instruction() const { return m_instruction; }
    /// New texts, after a language switch.
    void SetTexts(const QString& title, const QString& instruction);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_icon;
    QString m_title;
    QString m_instruction;
};

/// The language link: the current two-letter code and a small triangle,
/// white on dark grey, green under the mouse; a click asks for the menu.
class CLanguageLink final : public QWidget {
    Q_OBJECT
public:
    explicit CLanguageLink(QWidget* parent);

signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_hover = false;
};

class CPartitionTitleHead final : public CDlgHeader {
    Q_OBJECT
public:
    CPartitionTitleHead(QWidget* parent, const QPixmap& icon, const QString& title, const QString& instruction);
    [[nodiscard]] CLanguageLink* LanguageLink() const { return m_link; }

signals:
    /// Command 4112.
    void LanguageRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CLanguageLink* m_link;
};

}  // namespace korvix::ui
