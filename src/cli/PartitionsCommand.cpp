// SPDX-License-Identifier: GPL-3.0-or-later
// korvix partitions DEVICE... [--json]: the partitions of the disks' own
// tables and the dynamic volumes that their databases assemble.
#include <cstdio>
#include <iostream>

#include "cli/Command.h"
#include "cli/Output.h"
#include "cli/VolumeSourceOptions.h"
#include "core/DeviceSet.h"
#include "layout/PartitionTableAnalyze.h"
#include "platform/Utf.h"

namespace korvix::cli {
namespace {

// CLI11 fills this from the command line. It sits behind a shared_ptr that the run lambda keeps
// alive until main calls it.
struct PartitionsOptions {
    std::vector<std::string> devices;
    bool json = false;
    uint32_t sectorSize = 0;
    std::vector<std::string> maps;
};

// Opens every DEVICE as one set, then builds the whole answer as a JSON document first. The JSON
// mode prints that document, and the text mode renders its lines from the same document, so both
// modes show the same values.
int RunPartitions(const PartitionsOptions& options) {
    core::DeviceSet set;
    std::string error;
    if (!core::OpenDeviceSet(options.devices, set, error, true, options.sectorSize, options.maps)) return Fail(error);
    for (const core::OpenedDevice& device : set.devices) NoteRescueMap(device);
    // With more than one device, the document also gets a "devices" array, and each partition gets
    // a "device" field naming its disk.
    const bool several = set.devices.size() > 1;
    bool dynamic = false;
    // The set is called dynamic if any of its devices is flagged dynamic.
    for (bool d : set.dynamic) dynamic = dynamic || d;

    nlohmann::ordered_json doc;
    // The top-level "device", "sectors" and "sector_size" always describe the first device of the
    // set.
    doc["device"] = set.devices[0].path;
    doc["sectors"] = set.devices[0].disk->GetSectorCount();
    // The disk's LBA size its table was read in; starts and sizes below stay
    // in 512-byte sectors.
    doc["sector_size"] = set.devices[0].layout.sectorSize;
    if (several) {
        doc["devices"] = nlohmann::ordered_json::array();
        for (const auto& d : set.devices)
            doc["devices"].push_back(
                {{"device", d.path}, {"sectors", d.disk->GetSectorCount()}, {"sector_size", d.layout.sectorSize}});
    }
    doc["dynamic"] = dynamic;
    doc["partitions"] = nlohmann::ordered_json::array();
    // Partitions are numbered from 1 across all devices together, not per device. With two disks
    // holding 2 and 3 partitions, the second disk's entries are 3 to 5.
    int index = 0;
    for (const core::ListedPartition& p : set.partitions) {
        nlohmann::ordered_json j;
        j["index"] = ++index;
        // deviceIndex indexes set.devices, in the order the devices were opened.
        if (several) j["device"] = set.devices[p.deviceIndex].path;
        j["start"] = p.record.startSector;
        j["sectors"] = p.record.sectorCount;
        j["fs"] = FileSystemTypeName(p.record.fileSystem);
        // Labels are stored as UTF-16 and converted, so JSON carries UTF-8 text.
        j["label"] = Utf16ToUtf8(p.record.label);
        // The entry's type as the table holds it: the MBR type byte or the
        // GPT type GUID, with the name partition tools give it; null for a
        // file system found without a table.
        if (!p.record.gptType.empty()) {
            j["table_type"] = p.record.gptType;
            j["type_name"] = std::string(GptTypeName(p.record.gptType));
        } else if (p.record.mbrType != 0) {
            char hex[8];
            // The MBR type byte is written as two uppercase hex digits, so 7 becomes "0x07".
            std::snprintf(hex, sizeof hex, "0x%02X", p.record.mbrType);
            j["table_type"] = hex;
            j["type_name"] = std::string(MbrTypeName(p.record.mbrType));
        } else {
            j["table_type"] = nullptr;
            j["type_name"] = nullptr;
        }
        doc["partitions"].push_back(j);
    }
    doc["dynamic_volumes"] = nlohmann::ordered_json::array();
    // Dynamic volumes get their own numbering from 1, shown as "D1", "D2" in the text output.
    index = 0;
    for (const DynamicVolumeEntry& v : set.dynamicVolumes) {
        nlohmann::ordered_json j;
        j["index"] = ++index;
        j["kind"] = Utf16ToUtf8(v.kindName);
        j["sectors"] = v.sectorCount;
        j["fs"] = FileSystemTypeName(v.fileSystem);
        j["label"] = Utf16ToUtf8(v.label);
        doc["dynamic_volumes"].push_back(j);
    }
    // With --json the document is the only thing written to standard output; the text rendering
    // below is skipped.
    if (options.json) {
        PrintJson(doc);
        return kExitOk;
    }
    // Sizes use kSectorSize units even though the table may have been read in larger LBAs;
    // layout.reason tells why that LBA size was chosen.
    for (const auto& d : set.devices)
        std::cout << d.path << ": " << FormatSize(d.disk->GetSectorCount() * kSectorSize) << ", "
                  << d.disk->GetSectorCount() << " sectors; table read in " << d.layout.sectorSize << "-byte LBAs ("
                  << d.layout.reason << ")\n";
    if (set.partitions.empty() && set.dynamicVolumes.empty()) std::cout << "No partitions found in the tables.\n";
    for (const auto& j : doc["partitions"]) {
        char line[160];
        // The fixed-width columns go through a 160-byte buffer. The label follows unpadded and is
        // passed through ForTerminal because it comes from the disk.
        std::snprintf(line, sizeof line, "%3d  start %12llu  %12llu sectors  %-10s  %-7s  ", j["index"].get<int>(),
                      static_cast<unsigned long long>(j["start"].get<uint64_t>()),
                      static_cast<unsigned long long>(j["sectors"].get<uint64_t>()),
                      FormatSize(j["sectors"].get<uint64_t>() * kSectorSize).c_str(),
                      j["fs"].get<std::string>().c_str());
        std::cout << line << ForTerminal(j["label"].get<std::string>()) << '\n';
    }
    for (const auto& j : doc["dynamic_volumes"]) {
        char line[160];
        // "D%-2d" keeps the index column as wide as the "%3d" of the partition rows.
        std::snprintf(line, sizeof line, "D%-2d  %-8s  %12llu sectors  %-10s  %-7s  ", j["index"].get<int>(),
                      j["kind"].get<std::string>().c_str(), static_cast<unsigned long long>(j["sectors"].get<uint64_t>()),
                      FormatSize(j["sectors"].get<uint64_t>() * kSectorSize).c_str(),
                      j["fs"].get<std::string>().c_str());
        std::cout << line << ForTerminal(j["label"].get<std::string>()) << '\n';
    }
    return kExitOk;
}

}  // namespace

// The options live in a shared_ptr captured by the lambda, so the storage CLI11 writes into during
// parsing outlives this function. Main calls the lambda only after parsing succeeds.
void AddPartitionsCommand(CLI::App& app, const GlobalOptions& /*global*/, CommandList& commands) {
    auto options = std::make_shared<PartitionsOptions>();
    CLI::App* sub = app.add_subcommand("partitions", "List the partitions of disk tables and assemble dynamic volumes");
    // The positional takes one or more devices and is required, so an empty list never reaches
    // RunPartitions.
    sub->add_option("DEVICE", options->devices, "Block devices, disk images, or disk:N (several for dynamic volumes)")
        ->required();
    sub->add_flag("--json", options->json, "Print one JSON document");
    AddSectorSizeOption(sub, options->sectorSize);
    AddMapOption(sub, options->maps);
    commands.push_back({sub, [options] { return RunPartitions(*options); }});
}

}  // namespace korvix::cli
