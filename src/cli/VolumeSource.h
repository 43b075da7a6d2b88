// SPDX-License-Identifier: GPL-3.0-or-later
// The SOURCE options shared by the subcommands that open one volume
// (--at SECTOR, --volume N, --dynamic N, --lost N), and opening its tree.
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/BuildProgress.h"
#include "cli/DeviceSet.h"
#include "fs/tree/FileNode.h"
#include "search/LostPartitions.h"
#include "storage/DiskDev.h"

namespace korvix::cli {

struct VolumeSourceOptions {
    std::vector<std::string> devices;
    std::optional<uint64_t> at;
    std::optional<int> volume;
    std::optional<int> dynamic;
    std::optional<int> lost;  ///< lost partition N of the quick search (from 1)
};

/// Adds DEVICE..., --at, --volume, --dynamic and --lost to `sub`.
void AddVolumeSourceOptions(CLI::App* sub, VolumeSourceOptions& options);

/// The opened devices with the tree of one volume.
struct OpenedVolume {
    DeviceSet set;
    IStorageDev* source = nullptr;  ///< what the tree reads: a disk or a dynamic volume (non-owning)
    CFileNode* tree = nullptr;      ///< owned: freed by the destructor
    std::shared_ptr<IStorageDev> lostDevice;  ///< a lost partition's window, when `source` is one
    OpenedVolume() = default;
    OpenedVolume(const OpenedVolume&) = delete;
    OpenedVolume& operator=(const OpenedVolume&) = delete;
    ~OpenedVolume();
};

/// Opens the devices and builds the chosen volume's tree with progress.
/// Null with `error` set on failure ("cancelled" when the user stopped it).
[[nodiscard]] std::unique_ptr<OpenedVolume> OpenVolumeTree(const VolumeSourceOptions& options, BuildProgress& progress,
                                                           std::string& error);

/// The quick search for lost partitions on `disk` with the disk's own
/// geometry, its progress shown through `progress` (Ctrl-C cancels).
[[nodiscard]] QuickSearchResult SearchLostPartitions(CDiskDev& disk, BuildProgress& progress);

}  // namespace korvix::cli
