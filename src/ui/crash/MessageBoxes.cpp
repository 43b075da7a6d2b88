// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/crash/MessageBoxes.h"

#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace korvix::ui {
namespace {

// A function-local static, so it exists on first use regardless of initialization order. It stays
// empty until a test sets it.
std::function<void(MessageKind, const QString&, const QString&)>& Sink() {
    static std::function<void(MessageKind, const QString&, const QString&)> sink;
    return sink;
}

bool NonInteractive() {
    const char* value = std::getenv("KORVIX_GUI_NONINTERACTIVE");
    // Only the exact value "1" counts; any other value still shows boxes.
    return value && std::strcmp(value, "1") == 0;
}

}  // namespace

void SetMessageSinkForTesting(std::function<void(MessageKind, const QString&, const QString&)> sink) {
    Sink() = std::move(sink);
}

void ShowMessage(QWidget* parent, MessageKind kind, const QString& caption, const QString& text) {
    // The test sink is tried first, then printing for non-interactive runs, then a real box. So a
    // set sink wins even when the environment variable is set.
    if (Sink()) {
        Sink()(kind, caption, text);
        return;
    }
    if (NonInteractive()) {
        std::printf("%s: %s\n", caption.toUtf8().constData(), text.toUtf8().constData());
        std::fflush(stdout);
        return;
    }
    switch (kind) {
        case MessageKind::Information: QMessageBox::information(parent, caption, text); break;
        case MessageKind::Warning: QMessageBox::warning(parent, caption, text); break;
        case MessageKind::Error: QMessageBox::critical(parent, caption, text); break;
    }
}

}  // namespace korvix::ui
