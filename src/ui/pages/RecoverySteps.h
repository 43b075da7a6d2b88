// SPDX-License-Identifier: GPL-3.0-or-later
// The long steps of the page flow, each in its progress dialog while the
// main window waits: the quick search, the full scan and tree builds.
#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "core/FullScan.h"
#include "fs/tree/TreePtr.h"
#include "search/quick/LostPartitionRecord.h"
#include "storage/DiskDev.h"

class QWidget;

namespace korvix::ui {

/// The lost partitions of `disk` (those its own table does not list), in the
/// order found; nothing when the search was cancelled or could not run.
[[nodiscard]] std::optional<std::vector<LostPartitionRecord>> RunQuickSearchStep(QWidget* frame, CDiskDev& disk,
                                                                                 uint32_t tableSectorSize);

/// A full scan of the whole disk with the current settings; null when it
/// was cancelled or could not run.
[[nodiscard]] std::unique_ptr<core::FullScanSession> RunFullScanStep(QWidget* frame, CDiskDev& disk);
/// Where the full scans keep their state: $XDG_STATE_HOME/korvix, else
/// ~/.local/state/korvix.
[[nodiscard]] QString ScanStateFolder();

/// The tree of a lost partition; null when none could be built, it holds
/// no file, or the user cancelled (`cancelled` tells).
[[nodiscard]] FileSystemTreePtr BuildLostTreeStep(QWidget* frame, const LostPartitionRecord& record,
                                                  bool& cancelled);

/// The trees of the found partitions at `positions` under one root; with no
/// position, the files found by signature alone. Null when nothing could be
/// built or the user cancelled (`cancelled` tells).
[[nodiscard]] FileSystemTreePtr BuildFoundTreesStep(QWidget* frame, core::FullScanSession& session,
                                                    const std::vector<size_t>& positions, bool& cancelled);

}  // namespace korvix::ui
