// SPDX-License-Identifier: GPL-3.0-or-later
// korvix info DEVICE [--json]: size and identity of a disk or image.
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/Command.h"
#include "cli/Output.h"
#include "cli/VolumeSourceOptions.h"
#include "core/DeviceArgument.h"
#include "layout/PartitionTableAnalyze.h"
#include "storage/images/ImageDev.h"

namespace korvix::cli {
namespace {

// sectorSize 0 means no --sector-size was given. maps is a list so that a second --map can be
// refused.
struct InfoOptions {
    std::string device;
    bool json = false;
    uint32_t sectorSize = 0;
    std::vector<std::string> maps;
};

// "Format:" and, for E01, the case metadata and stored hashes; "" for a disk.
std::string ImageLines(const CDiskDev& disk) {
    // A disk gives no image lines. An image that is not a CImageDev can report no container
    // details, so it is shown as raw.
    if (!disk.IsImageFile()) return "";
    const auto* image = dynamic_cast<const CImageDev*>(&disk);
    if (!image) return "Format:   raw\n";
    const ImageDetails& details = image->Details();
    std::string out = "Format:   " + std::string(ImageFormatName(details.format));
    if (!details.variant.empty()) out += " (" + ForTerminal(details.variant) + ")";
    if (details.files.size() > 1) out += ", " + std::to_string(details.files.size()) + " files";
    out += '\n';
    // Only the first case line carries the label; the following lines are indented by the same
    // width to line up under it.
    const char* label = "Case:     ";
    for (const auto& [key, value] : details.caseInfo) {
        out += label + ForTerminal(key) + ": " + ForTerminal(value) + '\n';
        label = "          ";
    }
    // The label is reset so the hashes start their own block the same way.
    label = "Hash:     ";
    for (const auto& [key, value] : details.hashes) {
        out += label + ForTerminal(key) + " " + ForTerminal(value) + " (stored in the image)\n";
        label = "          ";
    }
    return out;
}

int RunInfo(const InfoOptions& options) {
    std::string error;
    if (options.maps.size() > 1) return Fail("one DEVICE takes one --map");
    core::OpenedDevice opened =
        core::OpenDeviceArgument(options.device, error, options.sectorSize, options.maps.empty() ? "" : options.maps[0]);
    if (!opened.disk) return Fail(error);
    NoteRescueMap(opened);
    CDiskDev& disk = *opened.disk;
    const uint64_t sectors = disk.GetSectorCount();
    DiskDeviceInfo info;
    (void)disk.QueryDeviceInfo(info);  // a disk that tells nothing still has a size
    // A block device says its sector sizes; an image's LBA size is the one
    // asked for, else what its table shows.
    uint32_t logical = 0;
    uint32_t physical = 0;
    std::string sizeSource = "device";
    // When the device cannot tell its sizes, both sizes take the given value if --sector-size was
    // set, otherwise the size detected from the partition table. The layout's reason becomes the
    // source shown.
    if (!disk.GetSectorSizes(logical, physical)) {
        const PartitionTableLayout layout = options.sectorSize != 0 ? PartitionTableLayout{options.sectorSize, "given"}
                                                                    : DetectTableSectorSize(disk);
        logical = physical = layout.sectorSize;
        sizeSource = layout.reason;
    } else if (options.sectorSize != 0 && options.sectorSize != logical) {
        sizeSource = "device (--sector-size " + std::to_string(options.sectorSize) + " used for its table)";
    }

    nlohmann::ordered_json doc;
    doc["device"] = opened.path;
    doc["sectors"] = sectors;
    // Bytes are computed with kSectorSize, independent of the logical size found above.
    doc["bytes"] = sectors * kSectorSize;
    doc["kind"] = disk.IsImageFile() ? "image" : "disk";
    // The container format an image was read through, and what it says of
    // itself; a raw image's document stays as it always was.
    const auto* image = dynamic_cast<const CImageDev*>(&disk);
    if (image) {
        doc["image_format"] = ImageFormatName(image->Details().format);
        const ImageDetails& details = image->Details();
        nlohmann::ordered_json about;
        about["variant"] = details.variant;
        about["files"] = details.files;
        about["header_sector_size"] = details.headerSectorSize;
        // case and hashes are always objects, empty when the image stores none, so they are never
        // missing or null.
        about["case"] = nlohmann::ordered_json::object();
        for (const auto& [key, value] : details.caseInfo) about["case"][key] = value;
        about["hashes"] = nlohmann::ordered_json::object();
        for (const auto& [key, value] : details.hashes) about["hashes"][key] = value;
        doc["image"] = about;
    }
    doc["logical_sector_size"] = logical;
    doc["physical_sector_size"] = physical;
    doc["sector_size_source"] = sizeSource;
    // The identity fields are trimmed of trailing padding in both the JSON and the text output.
    doc["bus"] = std::string(BusShortName(info.BusType));
    doc["vendor"] = TrimRight(info.VendorId);
    doc["product"] = TrimRight(info.ProductId);
    doc["revision"] = TrimRight(info.ProductRevision);
    doc["serial"] = TrimRight(info.SerialNumber);
    if (options.json) {
        PrintJson(doc);
        return kExitOk;
    }
    // ImageLines adds nothing for a disk, so the text for a disk goes straight from Kind to Size.
    std::cout << "Device:   " << ForTerminal(opened.path) << '\n'
              << "Kind:     " << (disk.IsImageFile() ? "disk image" : "disk") << '\n'
              << ImageLines(disk)
              << "Size:     " << FormatSize(sectors * kSectorSize) << " (" << sectors << " sectors)\n"
              << "Sectors:  " << logical << " bytes logical, " << physical << " bytes physical (" << sizeSource
              << ")\n"
              << "Bus:      " << BusShortName(info.BusType) << '\n'
              << "Vendor:   " << ForTerminal(TrimRight(info.VendorId)) << '\n'
              << "Product:  " << ForTerminal(TrimRight(info.ProductId)) << '\n'
              << "Revision: " << ForTerminal(TrimRight(info.ProductRevision)) << '\n'
              << "Serial:   " << ForTerminal(TrimRight(info.SerialNumber)) << '\n';
    return kExitOk;
}

}  // namespace

void AddInfoCommand(CLI::App& app, const GlobalOptions& /*global*/, CommandList& commands) {
    auto options = std::make_shared<InfoOptions>();
    CLI::App* sub = app.add_subcommand("info", "Show the size and identity of a disk or disk image");
    sub->add_option("DEVICE", options->device, "Block device, disk image, or disk:N")->required();
    sub->add_flag("--json", options->json, "Print one JSON document");
    AddSectorSizeOption(sub, options->sectorSize);
    AddMapOption(sub, options->maps);
    // The lambda shares ownership of the options, so the CLI11 bindings stay valid until the
    // command runs.
    commands.push_back({sub, [options] { return RunInfo(*options); }});
}

}  // namespace korvix::cli
