// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/VolumeSourceOptions.h"

#include <iostream>
#include <set>

#include "cli/FullScanProgress.h"
#include "cli/Output.h"
#include "settings/ScanSettings.h"

namespace korvix::cli {

// Registers the volume source options, which now include the full scan's --found and --raw, and
// opens the chosen volume through core::OpenVolumeTree. OpenVolumeTree first writes the raw and
// bad area options into the global scan settings. It then maps the options onto one
// core::VolumeSource and runs the open, with a full scan progress bar when the choice scans.
// Afterwards it tells the user about each rescue map found beside an image.
void AddSectorSizeOption(CLI::App* sub, uint32_t& sectorSize) {
    sub->add_option("--sector-size", sectorSize,
                    "Bytes per LBA of the partition table: 512, 1024, 2048 (optical media, some USB bridges) or "
                    "4096 (4K-native disks); found from the device or the table when not given")
        ->check(CLI::IsMember({512u, 1024u, 2048u, 4096u}));
}

void AddMapOption(CLI::App* sub, std::vector<std::string>& maps) {
    sub->add_option("--map", maps,
                    "Rescue map (GNU ddrescue mapfile) of the image: sectors it does not mark finished read as "
                    "unreadable. Without it, IMAGE.map or IMAGE.mapfile beside the image is used, else the name without "
                    "the image's extension (disk.map for disk.img)")
        ->allow_extra_args(false);
}

void NoteRescueMap(const core::OpenedDevice& opened) {
    // The static set lasts for the whole process, so each map path is reported at most once,
    // however many volumes are opened.
    static std::set<std::string> noted;
    // Only maps found beside the image are noted; a map named with --map is not.
    if (!opened.mapFoundBeside || !noted.insert(opened.mapPath).second) return;
    std::cerr << "korvix: reading " << ForTerminal(opened.path) << " through the rescue map "
              << ForTerminal(opened.mapPath) << " found beside it (--map FILE names another)\n";
}

void AddVolumeSourceOptions(CLI::App* sub, VolumeSourceOptions& options) {
    sub->add_option("DEVICE", options.devices, "Block device, disk image, or disk:N (several for --dynamic)")
        ->required();
    // An unsigned option would take "-1" as the largest number: refuse signs.
    const CLI::Validator unsignedNumber(
        [](std::string& text) {
            // Empty text passes this check and is left to the option's own number conversion.
            return !text.empty() && (text[0] == '-' || text[0] == '+') ? std::string("must be a sector number from 0")
                                                                        : std::string();
        },
        "SECTOR");
    auto* at = sub->add_option("--at", options.at, "Open the volume that starts at this sector of the first DEVICE")
                   ->check(unsignedNumber);
    auto* volume = sub->add_option("--volume", options.volume, "Open partition N of 'korvix partitions' (from 1)");
    auto* dynamic = sub->add_option("--dynamic", options.dynamic, "Open dynamic volume N of 'korvix partitions'");
    auto* lost = sub->add_option("--lost", options.lost, "Open lost partition N of 'korvix quick-scan' (from 1)");
    auto* found = sub->add_option("--found", options.found,
                                  "Run the full scan and open found partitions N[,M...] of 'korvix full-scan --all'")
                      ->delimiter(',');
    sub->add_option("--first-sector", options.firstSector,
                    "With --found, --raw or --auto: the full scan starts at this sector");
    sub->add_option("--last-sector", options.lastSector,
                    "With --found, --raw or --auto: the full scan ends at this sector (included)");
    auto* raw = sub->add_flag("--raw", options.raw,
                              "Run the signature search over the whole disk and open its \"Raw Files\"");
    AddRawOptions(sub, options.rawOptions);
    // --raw excludes every other volume choice.
    raw->excludes(at)->excludes(volume)->excludes(dynamic)->excludes(lost)->excludes(found);
    AddSectorSizeOption(sub, options.sectorSize);
    AddMapOption(sub, options.maps);
    AddBadAreaOptions(sub, options.badAreas);
    auto* state = sub->add_option("--state", options.stateFile,
                    "With --found, --raw or --auto: the full scan's state file (a finished scan's results are used "
                    "without reading the disk again; an interrupted one continues)");
    at->excludes(volume)->excludes(dynamic);
    volume->excludes(dynamic);
    lost->excludes(at)->excludes(volume)->excludes(dynamic);
    found->excludes(at)->excludes(volume)->excludes(dynamic)->excludes(lost);
    // --state excludes the same choices as --found, so it still combines with --found and --raw.
    state->excludes(at)->excludes(volume)->excludes(dynamic)->excludes(lost);
}

std::unique_ptr<core::OpenedVolume> OpenVolumeTree(const VolumeSourceOptions& options, BuildProgress& progress,
                                                   std::string& error, bool quiet) {
    // The settings are written before anything is opened. A bad raw option stops here with `error`
    // set.
    if (!ApplyRawOptions(options.rawOptions, GetScanSettings(), error)) return nullptr;
    ApplyBadAreaOptions(options.badAreas, GetScanSettings());
    using Kind = core::VolumeSource::Kind;
    // Numbers below 1 stay out of range rather than wrapping.
    const auto number = [](int n) { return n < 1 ? uint64_t{0} : static_cast<uint64_t>(n); };
    core::VolumeSource source;
    // The choices are checked in this order; with none given, the volume at --at, or at sector 0,
    // is opened.
    if (options.raw)
        source.kind = Kind::Raw;
    else if (!options.found.empty())
        source = {Kind::Found, 0, 0, options.found};
    else if (options.lost)
        source = {Kind::Lost, number(*options.lost)};
    else if (options.volume)
        source = {Kind::Volume, number(*options.volume)};
    else if (options.dynamic)
        source = {Kind::Dynamic, number(*options.dynamic)};
    else
        source = {Kind::At, options.at.value_or(0)};
    source.sectorSize = options.sectorSize;
    source.range = {options.firstSector, options.lastSector};
    source.maps = options.maps;
    source.stateFile = options.stateFile;
    FullScanProgress scanProgress(quiet);
    // Only --found and --raw run the full scan, so only they get the scan bar in the pump. They
    // also get the error advice when the first device is a block device.
    const bool scans = source.kind == Kind::Found || source.kind == Kind::Raw;
    if (scans && !options.devices.empty() && IsBlockDevice(options.devices.front()))
        scanProgress.AdviseOnErrors(options.devices.front());
    auto opened = core::OpenVolumeTree(options.devices, source, GetScanSettings(), progress,
                                       scans ? progress.Pump(scanProgress) : progress.Pump(), error, &scanProgress);
    // Runs whether or not the open succeeded, ending the scan bar before any rescue map note is
    // printed.
    scanProgress.Finish();
    if (opened)
        for (const core::OpenedDevice& device : opened->set.devices) NoteRescueMap(device);
    return opened;
}

}  // namespace korvix::cli
