// SPDX-License-Identifier: GPL-3.0-or-later
// The SOURCE options shared by the subcommands that open one volume of a
// device (--at SECTOR, --volume N, ...), and opening its tree.
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string>

#include "cli/BuildProgress.h"
#include "cli/DeviceArgument.h"
#include "fs/tree/FileNode.h"

namespace korvix::cli {

struct VolumeSourceOptions {
    std::string device;
    std::optional<uint64_t> at;
    std::optional<int> volume;
};

/// Adds DEVICE, --at and --volume to `sub`.
void AddVolumeSourceOptions(CLI::App* sub, VolumeSourceOptions& options);

/// An opened device with the tree of one of its volumes.
struct OpenedVolume {
    OpenedDevice device;
    CFileNode* tree = nullptr;  ///< owned: freed by the destructor
    OpenedVolume() = default;
    OpenedVolume(OpenedVolume&&) = default;
    ~OpenedVolume();
};

/// Opens the device and builds the chosen volume's tree with progress.
/// Null tree with `error` set on failure ("cancelled" when the user stopped it).
[[nodiscard]] std::unique_ptr<OpenedVolume> OpenVolumeTree(const VolumeSourceOptions& options, BuildProgress& progress,
                                                           std::string& error);

}  // namespace korvix::cli
