// SPDX-License-Identifier: GPL-3.0-or-later
// The program's message boxes: a text by number, the product name as the
// caption. Tests install a handler that records and answers instead.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace korvix::ui {

enum class MessageKind { Information, Warning, Error, Question };

/// Answers a message instead of showing it (tests): true for Yes/OK.
using MessageHandler = std::function<bool(MessageKind kind, const QString& text)>;

/// Replaces the boxes with `handler`; an empty handler shows boxes again.
void SetMessageHandler(MessageHandler handler);

/// Shows `text` in a box owned by `owner`; for a question, Yes and No with
/// No the default, and true on Yes. Other kinds answer true.
bool ShowMessage(QWidget* owner, MessageKind kind, const QString& text);

/// A Yes/No question (No the default) with its own caption and, unless
/// `withIcon` is false, the question icon. True on Yes.
bool AskQuestion(QWidget* owner, const QString& text, const QString& caption, bool withIcon = true);

/// How wide a window must be for a window manager to show `caption` whole
/// in its title bar, beside the bar's own buttons (an estimate: the bar's
/// font is the window manager's).
[[nodiscard]] int CaptionFitWidth(const QString& caption);

/// The same with string `stringId`.
bool ShowMessage(QWidget* owner, MessageKind kind, int stringId);

}  // namespace korvix::ui
