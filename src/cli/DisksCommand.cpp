// SPDX-License-Identifier: GPL-3.0-or-later
// korvix disks [--json]: the machine's disks and the volumes on them.
#include <algorithm>
#include <cstring>
#include <iostream>

#include "cli/Command.h"
#include "cli/Output.h"
#include "layout/VolumeEnumeration.h"
#include "platform/SysBlock.h"
#include "platform/Utf.h"

namespace korvix::cli {
namespace {

struct DisksOptions {
    bool json = false;
};

// A floppy is reported as "floppy" even if it is also marked dynamic.
std::string VolumeKind(const VolumeEntry& v) {
    if (v.floppy) return "floppy";
    return v.dynamic ? "dynamic" : "partition";
}

// Builds one JSON document of disks and volumes, then prints either that document or a text form
// read back from it, so both outputs show the same values.
int RunDisks(const DisksOptions& options) {
    std::vector<std::unique_ptr<CDiskDev>> disks;
    std::vector<DiskOpenFailure> failures;
    EnumerateDisks(disks, &failures);
    std::vector<VolumeEntry> volumes;
    EnumerateVolumes(disks, volumes);

    // "disk:N" counts every whole disk, opened or not: list each under that number.
    const std::vector<std::string> wholeDisks = ListWholeDisks();
    // A disk's number is its place in ListWholeDisks, or null when the path is not there. For
    // example, with {"/dev/sda", "/dev/sdb"} a failure on /dev/sdb prints "disk:1 /dev/sdb".
    const auto diskNumber = [&](const std::string& path) {
        const auto at = std::find(wholeDisks.begin(), wholeDisks.end(), path);
        return at == wholeDisks.end() ? nlohmann::ordered_json(nullptr)
                                      : nlohmann::ordered_json(static_cast<size_t>(at - wholeDisks.begin()));
    };

    // One line per device that could not be opened, such as without root.
    for (const DiskOpenFailure& f : failures) {
        const auto number = diskNumber(f.path);
        std::cerr << "korvix: cannot open " << (number.is_null() ? "" : "disk:" + number.dump() + " ") << f.path
                  << ": " << std::strerror(f.error) << '\n';
    }

    nlohmann::ordered_json doc;
    doc["disks"] = nlohmann::ordered_json::array();
    for (size_t i = 0; i < disks.size(); ++i) {
        CDiskDev& disk = *disks[i];
        DiskDeviceInfo info;
        (void)disk.QueryDeviceInfo(info);
        doc["disks"].push_back({{"index", diskNumber(disk.GetPath())},
                                {"path", disk.GetPath()},
                                {"sectors", disk.GetSectorCount()},
                                {"bus", std::string(BusShortName(info.BusType))},
                                {"vendor", TrimRight(info.VendorId)},
                                {"product", TrimRight(info.ProductId)}});
    }
    doc["volumes"] = nlohmann::ordered_json::array();
    for (VolumeEntry& v : volumes) {
        nlohmann::ordered_json j;
        std::string device;
        // Joins with commas the paths of the extents whose disk is a CDiskDev; other extents add
        // nothing, so the string can be empty.
        for (const DiskExtent& e : v.extents) {
            if (auto* d = dynamic_cast<CDiskDev*>(e.disk)) device += (device.empty() ? "" : ",") + d->GetPath();
        }
        j["device"] = device;
        j["kind"] = VolumeKind(v);
        // A start sector is given only for a volume of exactly one extent; for a spanned or
        // extentless volume it is null.
        j["start"] = v.extents.size() == 1 ? nlohmann::ordered_json(v.extents[0].startSector) : nullptr;
        j["fs"] = FileSystemTypeName(v.fileSystem);
        j["label"] = Utf16ToUtf8(v.label);
        j["mount_point"] = v.mountPoint;
        // 0 when the volume has no device of its own.
        j["sectors"] = v.device ? v.device->GetSectorCount() : 0;
        j["usb"] = v.usb != 0;
        j["description"] = TrimRight(v.description);
        doc["volumes"].push_back(j);
    }
    volumes.clear();  // before the disks they read through

    if (options.json) {
        PrintJson(doc);
        return kExitOk;
    }
    std::cout << "Disks:\n";
    // Text sizes are sector counts times 512, whatever the disk's real sector size.
    for (const auto& d : doc["disks"])
        std::cout << "  disk:" << d["index"].dump() << "  " << d["path"].get<std::string>() << "  "
                  << FormatSize(d["sectors"].get<uint64_t>() * 512) << "  " << d["bus"].get<std::string>() << "  "
                  << ForTerminal(d["vendor"].get<std::string>() + " " + d["product"].get<std::string>()) << '\n';
    std::cout << "Volumes:\n";
    for (const auto& v : doc["volumes"])
        std::cout << "  " << v["device"].get<std::string>() << "  " << v["kind"].get<std::string>() << "  "
                  << v["fs"].get<std::string>() << "  " << FormatSize(v["sectors"].get<uint64_t>() * 512) << "  "
                  << ForTerminal(v["label"].get<std::string>()) << (v["usb"].get<bool>() ? "  USB" : "") << "  "
                  << v["mount_point"].get<std::string>() << '\n';
    return kExitOk;
}

}  // namespace

void AddDisksCommand(CLI::App& app, const GlobalOptions& /*global*/, CommandList& commands) {
    // The options live in a shared_ptr. CLI11 writes the flag into this object, and the runner
    // lambda keeps it alive after this function returns.
    auto options = std::make_shared<DisksOptions>();
    CLI::App* sub = app.add_subcommand("disks", "List the machine's disks and the volumes on them");
    sub->add_flag("--json", options->json, "Print one JSON document");
    // main calls this runner only when "disks" was the chosen subcommand.
    commands.push_back({sub, [options] { return RunDisks(*options); }});
}

}  // namespace korvix::cli
