// SPDX-License-Identifier: GPL-3.0-or-later
// korvix info DEVICE [--json]: size and identity of a disk or image.
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/Command.h"
#include "cli/Output.h"
#include "core/DeviceArgument.h"

namespace korvix::cli {
namespace {

struct InfoOptions {
    std::string device;
    bool json = false;
};

int RunInfo(const InfoOptions& options) {
    std::string error;
    core::OpenedDevice opened = core::OpenDeviceArgument(options.device, error);
    if (!opened.disk) return Fail(error);
    CDiskDev& disk = *opened.disk;
    const uint64_t sectors = disk.GetSectorCount();
    DiskDeviceInfo info;
    (void)disk.QueryDeviceInfo(info);  // a disk that tells nothing still has a size

    nlohmann::ordered_json doc;
    doc["device"] = opened.path;
    doc["sectors"] = sectors;
    doc["bytes"] = sectors * kSectorSize;
    doc["kind"] = disk.IsImageFile() ? "image" : "disk";
    doc["bus"] = std::string(BusShortName(info.BusType));
    doc["vendor"] = TrimRight(info.VendorId);
    doc["product"] = TrimRight(info.ProductId);
    doc["revision"] = TrimRight(info.ProductRevision);
    doc["serial"] = TrimRight(info.SerialNumber);
    if (options.json) {
        PrintJson(doc);
        return kExitOk;
    }
    std::cout << "Device:   " << opened.path << '\n'
              << "Kind:     " << (disk.IsImageFile() ? "disk image" : "disk") << '\n'
              << "Size:     " << FormatSize(sectors * kSectorSize) << " (" << sectors << " sectors)\n"
              << "Bus:      " << BusShortName(info.BusType) << '\n'
              << "Vendor:   " << TrimRight(info.VendorId) << '\n'
              << "Product:  " << TrimRight(info.ProductId) << '\n'
              << "Revision: " << TrimRight(info.ProductRevision) << '\n'
              << "Serial:   " << TrimRight(info.SerialNumber) << '\n';
    return kExitOk;
}

}  // namespace

void AddInfoCommand(CLI::App& app, const GlobalOptions& /*global*/, CommandList& commands) {
    auto options = std::make_shared<InfoOptions>();
    CLI::App* sub = app.add_subcommand("info", "Show the size and identity of a disk or disk image");
    sub->add_option("DEVICE", options->device, "Block device, disk image, or disk:N")->required();
    sub->add_flag("--json", options->json, "Print one JSON document");
    commands.push_back({sub, [options] { return RunInfo(*options); }});
}

}  // namespace korvix::cli
