// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/RecoverySteps.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QWidget>

#include "core/LostPartitionScan.h"
#include "core/ScanStateFile.h"
#include "diag/Log.h"
#include "settings/ScanSettings.h"
#include "ui/progress/BuildDirectoryDialog.h"
#include "ui/progress/FullScanDialog.h"
#include "ui/progress/QuickScanDialog.h"
#include "ui/pages/DriveList.h"
#include "ui/text/MessageBoxes.h"

namespace korvix::ui {
namespace {

// Shows `dialog` for the length of one step and takes it down after. The
// main window's page is disabled meanwhile, so that no second step can
// start; the dialog, a window of its own, stays live.
class ShownFor {
public:
    // Disables each enabled direct child of the dialog's parent that is not a window of its own,
    // and records only those. Widgets that were already disabled before the step stay disabled
    // after it. The dialog is a window, so it is skipped. A dialog with no parent disables
    // nothing.
    explicit ShownFor(QDialog& dialog) : m_dialog(dialog) {
        if (QWidget* frame = dialog.parentWidget())
            for (QWidget* child : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (!child->isWindow() && child->isEnabled()) {
                    child->setEnabled(false);
                    m_disabled.push_back(child);
                }
        m_dialog.show();
        m_dialog.raise();
    }
    // Hides the dialog first, then enables the recorded widgets again. A QPointer that went null
    // because its widget was deleted during the step is passed over.
    ~ShownFor() {
        m_dialog.hide();
        for (const QPointer<QWidget>& child : m_disabled)
            if (child)
                child->setEnabled(true);
    }
    // A copy would hide the dialog and enable the widgets a second time.
    ShownFor(const ShownFor&) = delete;
    ShownFor& operator=(const ShownFor&) = delete;

private:
    QDialog& m_dialog;
    std::vector<QPointer<QWidget>> m_disabled;
};

}  // namespace

std::optional<std::vector<LostPartitionRecord>> RunQuickSearchStep(QWidget* frame, CDiskDev& disk,
                                                                   uint32_t tableSectorSize) {
    CLostPartitionSearchingDialog dialog(frame);
    // Declared after the dialog, so it is destroyed first and the dialog is still alive when it is
    // hidden.
    ShownFor shown(dialog);
    QuickSearchResult result = core::SearchLostPartitions(disk, dialog, CProgressDialog::Pump(), tableSectorSize);
    // Cancel and failure both give nothing; an empty list is a real result, a search that found no
    // lost partition.
    if (result.cancelled || result.failed)
        return std::nullopt;
    return std::move(result.lost);
}

QString ScanStateFolder() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME counts as unset: with "state" the folder is the home folder's
    // .local/state/korvix.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/korvix");
}

std::unique_ptr<core::FullScanSession> RunFullScanStep(QWidget* frame, CDiskDev& disk) {
    // The scan takes the settings of its start; the dialog cannot change them meanwhile.
    auto session = std::make_unique<core::FullScanSession>(disk, GetScanSettings());
    // The scan of this disk keeps its state in the user's state folder: an
    // interrupted one may continue, a finished one open without scanning.
    const QString folder = ScanStateFolder();
    // When the folder cannot be made, the session runs without a state file and without the
    // device's names.
    if (QDir().mkpath(folder)) {
        // model and serial feed the identity first and are moved into the session only afterwards.
        auto [model, serial] = core::DiskModelAndSerial(DevicePath(disk).toStdString());
        const core::DeviceIdentity identity = core::IdentifyDevice(disk, model, serial);
        const std::string path = (folder + u'/' + QString::fromStdString(core::StateFileName(identity))).toStdString();
        // A state file the user does not keep is removed, and so is the path when no scan was
        // saved. The session then continues, opens the saved scan, or scans afresh at the same
        // path.
        bool keep = false;
        switch (core::PeekStateFile(path, identity)) {
            case core::SavedScan::Interrupted: keep = ShowMessage(frame, MessageKind::Question, 398); break;
            case core::SavedScan::Finished: keep = ShowMessage(frame, MessageKind::Question, 399); break;
            case core::SavedScan::None: break;
        }
        if (!keep)
            QFile::remove(QString::fromStdString(path));
        session->SetStateFile(path);
        session->SetDeviceNames(std::move(model), std::move(serial));
    }
    CIntelligentSearchingDialog dialog(frame);
    // The advice on read errors is given only for a real device, never for an image file.
    if (!disk.IsImageFile())
        dialog.AdviseOnErrors(QString::fromStdString(disk.GetPath()));
    ShownFor shown(dialog);
    // A run that reports success but was cancelled still yields null.
    if (!session->Run(dialog, CProgressDialog::Pump()) || session->WasCancelled())
        return nullptr;
    return session;
}

FileSystemTreePtr BuildLostTreeStep(QWidget* frame, const LostPartitionRecord& record, bool& cancelled) {
    CBuildDirectoryDlg dialog(frame);
    ShownFor shown(dialog);
    const ScanSettings settings = GetScanSettings();
    FileSystemTreePtr tree = core::BuildLostTree(record, settings, &dialog, CProgressDialog::Pump());
    // cancelled is set on every return; a tree built before the cancel is dropped.
    cancelled = dialog.Cancelled();
    return cancelled ? nullptr : std::move(tree);
}

FileSystemTreePtr BuildFoundTreesStep(QWidget* frame, core::FullScanSession& session,
                                      const std::vector<size_t>& positions, bool& cancelled) {
    CBuildDirectoryDlg dialog(frame);
    ShownFor shown(dialog);
    core::FoundTrees built = session.BuildTrees(positions, dialog, CProgressDialog::Pump());
    cancelled = dialog.Cancelled();
    // Logged only when there is no tree, no cancel and an error text; a build with no tree and no
    // text returns null quietly.
    if (!built.tree && !cancelled && !built.error.empty())
        LogInfoA("full scan trees not built: %s", built.error.c_str());
    return cancelled ? nullptr : std::move(built.tree);
}

}  // namespace korvix::ui
