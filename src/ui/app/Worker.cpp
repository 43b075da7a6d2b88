// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <clocale>
#include <memory>

#include "diag/Log.h"
#include "ui/app/InstanceLock.h"
#include "ui/app/RaiseRequests.h"
#include "ui/app/Roles.h"
#include "ui/app/TerminationSignals.h"
#include "ui/crash/CrashHandler.h"
#include "ui/crash/DiagnosticFolders.h"
#include "ui/crash/RoleNames.h"
#include "ui/pages/PartitionMainFrame.h"
#include "ui/preview/TempPathName.h"
#include "ui/text/Languages.h"
#include "ui/text/UiSettings.h"

namespace korvix::ui {

int RunWorker(int& argc, char** argv, const QStringList& images) {
    // The supervisor drains this block into its log file.
    SetupLogW(L"", 2, LogSinkKind::SharedMemory);
    QApplication app(argc, argv);
    ApplyProgramLook();
    const InstanceLock lock(LockFolder(), kWorkerLockGuid);
    if (lock.GetState() == InstanceLock::State::HeldElsewhere) {
        ShowAlreadyRunning(argc, argv);
        return 1;
    }
    InstallCrashHandler(DiagnosticsOutputFolder(), EventName(kCrashEventGuid));
    // Preview copies a crashed or killed run could not delete.
    CTempPathNameSignle::RemoveStale();
    LogInfoA("Worker %s started with %lld image(s)", KORVIX_VERSION, static_cast<long long>(images.size()));
    std::setlocale(LC_ALL, "");
    QCoreApplication::setOrganizationName(QString::fromLatin1(kSettingsName));
    QCoreApplication::setApplicationName(QString::fromLatin1(kSettingsName));

    // The language first: the window reads its texts as it is built.
    SelectLanguage(0);
    auto mainFrame = std::make_unique<CPartitionMainFrame>(images);
    mainFrame->show();
    // A second start brings this window forward.
    CRaiseListener raise(QString::fromStdString(LockFolder()), QString::fromLatin1(kWorkerLockGuid), *mainFrame);
    QObject::connect(&raise, &CRaiseListener::Raised, [] { LogInfoA("Window brought forward for a second start"); });
    // Last: a worker that handles SIGTERM is a worker that is fully up.
    QuitOnTerminationSignals();
    const int status = QApplication::exec();
    mainFrame.reset();  // the window goes before the application object
    return status;
}

}  // namespace korvix::ui
