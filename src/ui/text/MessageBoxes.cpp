// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/text/MessageBoxes.h"

#include <QMessageBox>
#include <utility>

#include "ui/text/DRConfig.h"
#include "ui/text/Strings.h"

namespace korvix::ui {
namespace {

MessageHandler& Handler() {
    static MessageHandler handler;
    return handler;
}

}  // namespace

void SetMessageHandler(MessageHandler handler) { Handler() = std::move(handler); }

bool ShowMessage(QWidget* owner, MessageKind kind, const QString& text) {
    if (Handler())
        return Handler()(kind, text);
    const QString caption = GetConfig().GetProductName();
    switch (kind) {
        case MessageKind::Information: QMessageBox::information(owner, caption, text); return true;
        case MessageKind::Warning: QMessageBox::warning(owner, caption, text); return true;
        case MessageKind::Error: QMessageBox::critical(owner, caption, text); return true;
        case MessageKind::Question:
            return QMessageBox::question(owner, caption, text, QMessageBox::Yes | QMessageBox::No,
                                         QMessageBox::No) == QMessageBox::Yes;
    }
    return false;
}

bool AskQuestion(QWidget* owner, const QString& text, const QString& caption, bool withIcon) {
    if (Handler())
        return Handler()(MessageKind::Question, text);
    QMessageBox box(withIcon ? QMessageBox::Question : QMessageBox::NoIcon, caption, text,
                    QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool ShowMessage(QWidget* owner, MessageKind kind, int stringId) { return ShowMessage(owner, kind, LoadString(stringId)); }

}  // namespace korvix::ui
