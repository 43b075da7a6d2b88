// SPDX-License-Identifier: GPL-3.0-or-later
// The message boxes of the start-up roles and the error report. With
// KORVIX_GUI_NONINTERACTIVE=1 in the environment a box is not shown: its
// caption and text are printed to standard output as "CAPTION: TEXT" and it
// returns at once, so that scripted runs never wait for a click.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace korvix::ui {

enum class MessageKind { Information, Warning, Error };

/// Shows a modal box with an OK button over `parent` (may be null).
void ShowMessage(QWidget* parent, MessageKind kind, const QString& caption, const QString& text);

/// Tests: every box goes to `sink` instead while it is set; empty to undo.
void SetMessageSinkForTesting(std::function<void(MessageKind, const QString&, const QString&)> sink);

}  // namespace korvix::ui
