// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/pages/FullScanFlow.h"

#include "ui/pages/BasePage.h"
#include "ui/pages/DriveList.h"
#include "ui/pages/FileBrowserPage.h"
#include "ui/pages/FullScanPartitionPage.h"
#include "ui/pages/RecModeController.h"
#include "ui/pages/RecoverySteps.h"
#include "ui/text/MessageBoxes.h"

namespace korvix::ui {

// Runs the whole-disk scan, then branches on what it found. When partitions were found, the
// session moves to the partition list page. Otherwise one tree of the files found by their
// signatures is built, and a file browser is pushed over it. Each early return leaves the
// controller's page stack as it was.
void RunFullScanFlow(CDRRecModeController& controller, CDiskDev& disk, DriveList& drives) {
    std::unique_ptr<core::FullScanSession> session = RunFullScanStep(controller.Frame(), disk);
    if (!session)
        return;
    if (!session->Partitions().empty()) {
        controller.Push(new CLRFullScanPartitionPage(controller, std::move(session), disk, drives));
        return;
    }
    // No partition: the files found by their signatures, under one root.
    bool cancelled = false;
    // `cancelled` tells a stop by the user apart from a build that returned nothing.
    FileSystemTreePtr tree = BuildFoundTreesStep(controller.Frame(), *session, {}, cancelled);
    if (cancelled)
        return;
    // A tree with no first child found no file, so there is nothing to browse.
    if (!tree || !tree->GetFirstChild()) {
        ShowMessage(controller.Top(), MessageKind::Information, 331);
        return;
    }
    TreeOrigin origin;
    origin.device = DevicePath(disk);
    origin.source = {QStringLiteral("--raw")};
    origin.fullScan = true;
    // The session goes in as keepAlive because no page below owns it, and the tree may refer to
    // its results.
    controller.Push(new CPartitionFileBrowserPage(controller, std::move(tree), disk, drives, origin, std::move(session)));
}

}  // namespace korvix::ui
