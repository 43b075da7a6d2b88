// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/widgets/CPartitionLayoutFrame.h"

#include <QEvent>
#include <QVBoxLayout>
#include <utility>

#include "ui/text/Strings.h"
#include "ui/widgets/ListNotify.h"
#include "ui/text/Fonts.h"

namespace korvix::ui {
namespace {

// Every occurrence of `placeholder` in string `id` is replaced by `value`; a string without the
// placeholder comes back unchanged.
QString WithText(int id, const QString& placeholder, const QString& value) {
    QString text = LoadString(id);
    text.replace(placeholder, value);
    return text;
}

}  // namespace

// The canvas is created as a child of this frame, so Qt's parent ownership deletes it with the
// frame.
CPartitionLayoutFrame::CPartitionLayoutFrame(QWidget* parent) : QWidget(parent), m_canvas(new CDiskBlock(this)) {
    setFont(DesignFont(11));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xF4, 0xF4, 0xF6));
    setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_canvas);
    // A canvas click is passed on with the row the canvas reports and m_controlId, which is
    // whatever SetControlId last set (0 until then).
    connect(m_canvas, &CDiskBlock::BlockClicked, this,
            [this](int row) { emit Notify(kLayoutBlockClicked, m_controlId, row); });
}

// The generator is kept rather than its string so changeEvent can build the title again in the new
// language; the sector count is kept for that same call.
void CPartitionLayoutFrame::SetTitle(std::function<QString()> text, uint64_t sectors) {
    m_titleText = std::move(text);
    m_titleSectors = sectors;
    m_canvas->SetTitle(m_titleText(), sectors);
}

void CPartitionLayoutFrame::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Before the first SetTitle m_titleText is empty, and calling an empty std::function throws,
    // hence the check.
    if (event->type() == QEvent::LanguageChange && m_titleText)
        m_canvas->SetTitle(m_titleText(), m_titleSectors);
}

void CPartitionLayoutFrame::SetDisk(const QString& displayName, uint64_t sectors) {
    SetTitle([displayName] { return WithText(320, QStringLiteral("%s"), displayName); }, sectors);
}

void CPartitionLayoutFrame::SetPartition(const QString& name, uint64_t sectors) {
    SetTitle([name] { return WithText(321, QStringLiteral("%s"), name); }, sectors);
}

void CPartitionLayoutFrame::SetDrive(QChar letter, uint64_t sectors) {
    // Nested: string 180 gets the letter in place of "%c", and that result fills the "%s" of
    // string 321.
    SetTitle([letter] { return WithText(321, QStringLiteral("%s"), WithText(180, QStringLiteral("%c"), QString(letter))); },
             sectors);
}

bool CPartitionLayoutFrame::AddBlock(const LayoutBlockInfo& block) {
    // The lane index the view answers is not needed here, and the frame reports success in every
    // case.
    m_canvas->View().AddBlock(block);
    m_canvas->Relayout();
    return true;
}

bool CPartitionLayoutFrame::RemoveBlock(const LayoutBlockInfo& block) {
    // A block that is not shown is already gone: the uncheck stands.
    m_canvas->View().RemoveBlock(block);
    // The view's false for a block it does not show is ignored, as the comment above says; the
    // relayout runs either way.
    m_canvas->Relayout();
    return true;
}

void CPartitionLayoutFrame::ClearBlocks() {
    // Clear also resets the view's current row to -1, so no block stays marked current.
    m_canvas->View().Clear();
    m_canvas->Relayout();
}

void CPartitionLayoutFrame::SetCurrentRow(int row) {
    m_canvas->View().SetCurrentRow(row);
    // Only which block is current changes, not where blocks sit, so a repaint is enough.
    m_canvas->update();
}

}  // namespace korvix::ui
