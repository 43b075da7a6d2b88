// SPDX-License-Identifier: GPL-3.0-or-later
// korvix-gui: one program in three roles, chosen by the first argument.
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <memory>

#include "diag/Log.h"
#include "ui/app/CommandLine.h"
#include "ui/app/InstanceLock.h"
#include "ui/app/RaiseRequests.h"
#include "ui/crash/RoleNames.h"
#include "ui/app/Roles.h"
#include "ui/text/DRConfig.h"
#include "ui/text/FocusStyle.h"
#include "ui/text/Languages.h"
#include "ui/text/MessageBoxes.h"
#include "ui/text/Strings.h"

namespace korvix::ui {

void ApplyProgramLook() {
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/korvix.png")));
    UseClearFocusStyle();
}

void ShowRoleMessage(int& argc, char** argv, int stringId) {
    std::unique_ptr<QApplication> app;
    if (!QApplication::instance()) {
        app = std::make_unique<QApplication>(argc, argv);
        ApplyProgramLook();
    }
    // In the user's language, also before the worker has chosen it.
    SelectLanguage(0);
    ShowMessage(nullptr, MessageKind::Information, stringId);
}

void ShowAlreadyRunning(int& argc, char** argv) {
    std::unique_ptr<QApplication> app;
    if (!QApplication::instance()) {
        app = std::make_unique<QApplication>(argc, argv);
        ApplyProgramLook();
    }
    // The running window first, so that the message stands in front of it.
    // A supervisor whose worker is still starting has no window to show yet.
    (void)AskRunningWindowForward(QString::fromStdString(LockFolder()), QString::fromLatin1(kWorkerLockGuid));
    ShowRoleMessage(argc, argv, 311);
}

namespace {

// KORVIX_GUI_NONINTERACTIVE=1: message boxes are printed to standard output
// as "CAPTION: TEXT" and answered at once (questions with No), so that
// scripted runs never wait for a click.
void PrintMessagesWhenNonInteractive() {
    if (qgetenv("KORVIX_GUI_NONINTERACTIVE") != "1") return;
    SetMessageHandler([](MessageKind kind, const QString& text) {
        std::printf("%s: %s\n", GetConfig().GetProductName().toUtf8().constData(), text.toUtf8().constData());
        std::fflush(stdout);
        return kind != MessageKind::Question;
    });
}

}  // namespace

}  // namespace korvix::ui

int main(int argc, char** argv) {
    using namespace korvix::ui;
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine line = ParseCommandLine(arguments);
    PrintMessagesWhenNonInteractive();
    switch (line.role) {
        case ProgramRole::Supervisor: return RunSupervisor(argc, argv, line.images);
        case ProgramRole::Worker: return RunWorker(argc, argv, line.images);
        case ProgramRole::Reporter: return RunReporter(argc, argv);
        case ProgramRole::Invalid: break;
    }
    korvix::LogErrorA("Invlidate command line param.");
    return 2;
}
