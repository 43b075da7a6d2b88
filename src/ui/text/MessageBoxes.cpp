// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/text/MessageBoxes.h"

#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <utility>

#include "ui/text/DRConfig.h"
#include "ui/text/Strings.h"

namespace korvix::ui {
namespace {

// One handler for the whole program; while it is empty, real boxes are shown.
MessageHandler& Handler() {
    static MessageHandler handler;
    return handler;
}

// A box is as wide as its text and buttons need, and a window manager cuts
// a longer caption in the title bar ("Korvix…covery"): the box is widened
// so that the caption and the title bar's own buttons fit.
void WidenForCaption(QMessageBox& box) {
    const int wanted = CaptionFitWidth(box.windowTitle());
    // The widening relies on the box laying itself out in a QGridLayout; with any other layout the
    // box keeps its own width.
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    // A zero-height spacer of the wanted width goes in a new bottom row spanning every column, so
    // the grid cannot become narrower than that.
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

int Run(QMessageBox& box) {
    WidenForCaption(box);
    return box.exec();
}

}  // namespace

int CaptionFitWidth(const QString& caption) {
    // Reserved pixels for the title bar's buttons. A caption 200 px wide in the bold application
    // font gives 320.
    constexpr int kTitleBarButtons = 120;
    QFont bold = QApplication::font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(caption) + kTitleBarButtons;
}

void SetMessageHandler(MessageHandler handler) { Handler() = std::move(handler); }

bool ShowMessage(QWidget* owner, MessageKind kind, const QString& text) {
    // A handler answers at once: no box is built and no caption is looked up.
    if (Handler())
        return Handler()(kind, text);
    const QString caption = GetConfig().GetProductName();
    // NoIcon is reached only for a value outside the enum.
    const auto icon = [kind] {
        switch (kind) {
            case MessageKind::Information: return QMessageBox::Information;
            case MessageKind::Warning: return QMessageBox::Warning;
            case MessageKind::Error: return QMessageBox::Critical;
            case MessageKind::Question: return QMessageBox::Question;
        }
        return QMessageBox::NoIcon;
    }();
    if (kind == MessageKind::Question) {
        QMessageBox box(icon, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
        // No as the default keeps a stray Enter from confirming.
        box.setDefaultButton(QMessageBox::No);
        return Run(box) == QMessageBox::Yes;
    }
    // Other kinds offer only OK; the answer is ignored and the result is always true.
    QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
    Run(box);
    return true;
}

// Unlike ShowMessage, the caller picks the caption; a handler sees only the text, as a Question.
bool AskQuestion(QWidget* owner, const QString& text, const QString& caption, bool withIcon) {
    if (Handler())
        return Handler()(MessageKind::Question, text);
    QMessageBox box(withIcon ? QMessageBox::Question : QMessageBox::NoIcon, caption, text,
                    QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::No);
    return Run(box) == QMessageBox::Yes;
}

bool ShowMessage(QWidget* owner, MessageKind kind, int stringId) { return ShowMessage(owner, kind, LoadString(stringId)); }

}  // namespace korvix::ui
