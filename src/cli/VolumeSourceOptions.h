// SPDX-License-Identifier: GPL-3.0-or-later
// The SOURCE options shared by the subcommands that open one volume
// (--at SECTOR, --volume N, --dynamic N, --lost N), and opening its tree
// with the command line's progress display.
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/BuildProgress.h"
#include "cli/RawOptions.h"
#include "core/DeviceArgument.h"
#include "core/VolumeSource.h"

namespace korvix::cli {

struct VolumeSourceOptions {
    std::vector<std::string> devices;
    std::optional<uint64_t> at;
    std::optional<int> volume;
    std::optional<int> dynamic;
    std::optional<int> lost;  ///< lost partition N of the quick search (from 1)
    std::vector<int> found;   ///< found partitions N, M... of the full scan (from 1, in 'full-scan --all' order)
    uint64_t firstSector = 0;          ///< the full scan's range (--found)
    uint64_t lastSector = UINT64_MAX;
    bool raw = false;        ///< the whole disk's files found by signature ("Raw Files")
    RawOptions rawOptions;   ///< --types, --max-raw-size
    uint32_t sectorSize = 0;  ///< --sector-size; 0 when not given
    std::vector<std::string> maps;  ///< --map, one per DEVICE in order
    BadAreaOptions badAreas;        ///< --max-retries, --retry-time
    std::string stateFile;    ///< --state: the full scan's state file
};

/// Adds DEVICE..., --at, --volume, --dynamic, --lost, --found, --raw, the full
/// scan's --first-sector and --last-sector, --types and --max-raw-size, and
/// --sector-size to `sub`.
void AddVolumeSourceOptions(CLI::App* sub, VolumeSourceOptions& options);

/// Adds --sector-size 512|1024|2048|4096: the LBA size of a disk's tables, which a
/// disk image cannot tell.
void AddSectorSizeOption(CLI::App* sub, uint32_t& sectorSize);

/// Adds --map FILE (repeatable: the i-th map goes with the i-th DEVICE): the
/// rescue map that the image was made with.
void AddMapOption(CLI::App* sub, std::vector<std::string>& maps);

/// Says on standard error, once per map, that an image is read through a
/// map found beside it.
void NoteRescueMap(const core::OpenedDevice& opened);

/// Opens the devices and builds the chosen volume's tree (with --found: runs
/// the full scan and builds the chosen partitions' trees under one root)
/// with the current scan settings. Null with `error` set on failure
/// (core::kCancelledMessage when the user stopped it). `quiet` hides the scan's bar.
[[nodiscard]] std::unique_ptr<core::OpenedVolume> OpenVolumeTree(const VolumeSourceOptions& options,
                                                                 BuildProgress& progress, std::string& error,
                                                                 bool quiet = false);

}  // namespace korvix::cli
