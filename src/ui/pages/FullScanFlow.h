// SPDX-License-Identifier: GPL-3.0-or-later
// The full scan as the home page and the lost partition page start it:
// scan the whole disk, then list the partitions found, or, when there are
// none, browse the files found by their signatures.
#pragma once

#include "storage/DiskDev.h"

namespace korvix::ui {

class CDRRecModeController;
struct DriveList;

/// Runs the scan with its progress dialog and pushes the page it leads to;
/// a cancelled scan, or one that found nothing, leaves the stack as it was.
void RunFullScanFlow(CDRRecModeController& controller, CDiskDev& disk, DriveList& drives);

}  // namespace korvix::ui
