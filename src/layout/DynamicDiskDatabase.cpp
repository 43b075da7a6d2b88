// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/DynamicDiskDatabase.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <set>
#include <span>
#include <tuple>

#include "diag/Log.h"
#include "layout/MirrorVolumeDevice.h"
#include "layout/Raid5VolumeDevice.h"
#include "layout/SimpleVolumeDevice.h"
#include "layout/SpannedVolumeDevice.h"
#include "layout/StripedVolumeDevice.h"

namespace korvix {
namespace {

constexpr uint64_t kMaxDatabaseSectors = 2048;  // 1 MiB, whatever the disk's LBA size

// `head` and `found` are set together, and only when a private header was found; a disk without
// one stays listed but holds no database.
struct ListedDisk {
    IStorageDev* device;
    std::optional<PrivHead> head;   ///< in 512-byte device sectors
    std::optional<PrivHead> found;  ///< the header as stored, in the disk's LBAs (its `lbaSize`)
};

// The database's volume sizes and partition starts, sizes and offsets, read
// in the LBAs of the disk that holds it, in 512-byte device sectors.
void InDeviceSectors(VblkDatabase& db, uint32_t lbaSize) {
    // On a disk with 512-byte LBAs the database values are already in device sectors.
    if (lbaSize == kSectorSize) return;
    for (VblkVolume& v : db.volumes) v.sectorCount = DiskLbasToSectors(v.sectorCount, lbaSize);
    for (VblkPartition& p : db.partitions) {
        p.startSector = DiskLbasToSectors(p.startSector, lbaSize);
        p.volumeOffset = DiskLbasToSectors(p.volumeOffset, lbaSize);
        p.sectorCount = DiskLbasToSectors(p.sectorCount, lbaSize);
    }
}

bool IsFat(int fs) { return fs == kFsFat12 || fs == kFsFat16 || fs == kFsFat32; }

// Gives at most `partitionCount` members. A member whose disk is not in `disks`, or whose start
// would overflow, keeps a null disk.
std::vector<DynamicMember> MembersOf(const VblkDatabase& db, size_t component, const std::vector<ListedDisk>& disks) {
    std::vector<DynamicMember> members;
    const uint64_t limit = db.components[component].partitionCount;
    for (size_t p : db.PartitionsOf(component)) {
        if (members.size() >= limit) break;
        const VblkPartition& part = db.partitions[p];
        DynamicMember m;
        // Column indexes are clamped to 32 bits.
        m.columnIndex = static_cast<uint32_t>(std::min<uint64_t>(part.columnIndex, UINT32_MAX));
        m.diskId = db.disks[*db.partitionDisk[p]].diskId;
        m.volumeOffset = part.volumeOffset;
        m.sectorCount = part.sectorCount;
        for (const ListedDisk& d : disks) {
            // Only the first disk whose header carries the member's disk id is tried; the loop
            // stops there even when the sum check leaves the disk null.
            if (!d.head || m.diskId.empty() || !SameDiskId(d.head->diskId, m.diskId)) continue;
            if (part.startSector <= UINT64_MAX - d.head->logicalDiskStart) {
                m.disk = d.device;
                m.startSector = part.startSector + d.head->logicalDiskStart;
            }
            break;
        }
        members.push_back(std::move(m));
    }
    // Members are ordered by volume offset, then by column. The sort is stable, so exact ties keep
    // the database's order.
    std::stable_sort(members.begin(), members.end(), [](const DynamicMember& a, const DynamicMember& b) {
        return a.volumeOffset != b.volumeOffset ? a.volumeOffset < b.volumeOffset : a.columnIndex < b.columnIndex;
    });
    return members;
}

// A half of a mirror, or the volume itself: by the component's type.
std::unique_ptr<IDynamicDevice> MakeDevice(uint8_t componentType, uint64_t partitionCount, const DynamicVolumeInfo& info,
                                           std::vector<DynamicMember> members) {
    // Type 1 makes a striped device. Type 2 makes a simple device with fewer than 2 partitions and
    // a spanned one otherwise. Type 3 makes a RAID-5 device, and any other type gives null.
    switch (componentType) {
        case 1: return CStripedVolumeDevice::Create(info, std::move(members));
        case 2:
            if (partitionCount < 2) return CSimpleVolumeDevice::Create(info, std::move(members));
            return CSpannedVolumeDevice::Create(info, std::move(members));
        case 3: return CRaid5VolumeDevice::Create(info, std::move(members));
        default: return nullptr;
    }
}

// The volume's kind and size as its first component's members and the boot
// sector at the first member give them.
void WorkOutSizeAndKind(DynamicVolumeInfo& info, const std::vector<DynamicMember>& members, bool raid5,
                        const VolumeProbe& probe) {
    // Only a FAT or NTFS probe at the first member's start sets the type. NTFS gives one sector
    // more than its reported count, FAT gives the count as reported.
    std::optional<uint64_t> bootSize;
    if (probe && !members.empty() && members.front().disk) {
        VolumeProbeResult r;
        if (probe(*members.front().disk, members.front().startSector, r) && (IsFat(r.fileSystem) || r.fileSystem == kFsNtfs)) {
            info.fileSystem = r.fileSystem;
            if (r.fileSystem == kFsNtfs && r.sectorCount < UINT64_MAX) bootSize = r.sectorCount + 1;
            if (IsFat(r.fileSystem)) bootSize = r.sectorCount;
        }
    }
    // The sum of the member sizes wins only when every member has a disk at least as large as the
    // member and the sum does not overflow.
    bool complete = !members.empty();
    uint64_t sum = 0;
    for (const DynamicMember& m : members) {
        if (!m.disk || m.disk->GetSectorCount() < m.sectorCount || m.sectorCount > UINT64_MAX - sum) {
            complete = false;
            break;
        }
        sum += m.sectorCount;
    }
    if (complete) {
        // RAID-5 keeps (n-1)/n of the sum: 3 members of 1000 sectors give 3000 × 2 / 3 = 2000. The
        // 128-bit product keeps sum × (n-1) from overflowing.
        if (raid5) {
            __extension__ using U128 = unsigned __int128;
            const uint64_t n = members.size();
            sum = static_cast<uint64_t>(static_cast<U128>(sum) * (n - 1) / n);
        }
        info.sectorCount = sum;
    } else if (bootSize && *bootSize != 0) {
        info.sectorCount = *bootSize;
    }
}

std::unique_ptr<IDynamicDevice> BuildVolume(const VblkDatabase& db, size_t v, const PrivHead& head,
                                            const std::vector<ListedDisk>& disks, const VolumeProbe& probe) {
    const VblkVolume& volume = db.volumes[v];
    DynamicVolumeInfo info;
    info.diskGroupName = head.diskGroupName;
    info.volumeName = volume.name;
    info.fileSystem = FileSystemOfPartitionType(volume.partitionType);
    info.sectorCount = volume.sectorCount;

    const std::span<const size_t> chain = db.ComponentsOf(v);
    const VblkComponent& first = db.components[chain[0]];
    std::vector<DynamicMember> firstMembers = MembersOf(db, chain[0], disks);
    const bool mirror = volume.volumeType == 3 && volume.componentCount > 1;
    const bool raid5 = !mirror && (volume.volumeType == 4 || first.componentType == 3);
    // Size and kind are settled before any device is made, so both halves of a mirror get the same
    // info.
    WorkOutSizeAndKind(info, firstMembers, raid5, probe);

    if (mirror) {
        auto half = [&](size_t component, std::vector<DynamicMember> members) -> std::unique_ptr<IDynamicDevice> {
            const VblkComponent& c = db.components[component];
            if (c.componentType == 3) return nullptr;  // a RAID component makes no half
            return MakeDevice(c.componentType, c.partitionCount, info, std::move(members));
        };
        auto a = half(chain[0], std::move(firstMembers));
        // Only the first two components of the chain become halves.
        auto b = chain.size() > 1 ? half(chain[1], MembersOf(db, chain[1], disks)) : nullptr;
        return CMirrorVolumeDevice::Create(info, std::move(a), std::move(b));
    }
    if (raid5) return CRaid5VolumeDevice::Create(info, std::move(firstMembers));
    return MakeDevice(first.componentType, first.partitionCount, info, std::move(firstMembers));
}

void AddVolume(std::unique_ptr<IDynamicDevice> device, std::vector<DynamicVolumeEntry>& out, const VolumeProbe& probe) {
    // A device that is the same object as, or the same volume as, one already listed is dropped.
    for (const DynamicVolumeEntry& e : out)
        if (e.device && (e.device.get() == device.get() || e.device->IsSameVolume(*device))) return;
    DynamicVolumeEntry entry;
    entry.sectorCount = device->GetSectorCount();
    entry.driveLetter = device->GetDriveLetter();
    entry.fileSystem = device->GetFileSystemType();
    VolumeProbeResult r;
    // Only a FAT, NTFS or exFAT probe replaces the type the device reports.
    if (probe && probe(*device, 0, r) && (IsFat(r.fileSystem) || r.fileSystem == kFsNtfs || r.fileSystem == kFsExFat)) {
        entry.fileSystem = r.fileSystem;
        // exFAT sets the type but no label; FAT and NTFS labels are cut to kLabelField - 1
        // characters.
        if (IsFat(r.fileSystem) || r.fileSystem == kFsNtfs)
            entry.label = r.label.substr(0, DynamicVolumeEntry::kLabelField - 1);
    }
    entry.kindName = DynamicVolumeKindName(device->GetVolumeKind());
    entry.device = std::move(device);
    out.push_back(std::move(entry));
}

}  // namespace

// Any type not listed gives kFsUnknown.
int FileSystemOfPartitionType(uint8_t type) {
    switch (type) {
        case 0x01: case 0x11: return kFsFat12;
        case 0x04: case 0x06: case 0x0E: case 0x14: case 0x16: case 0x1E: return kFsFat16;
        case 0x0B: case 0x0C: case 0x1B: return kFsFat32;
        case 0x07: case 0x17: return kFsNtfs;
        default: return kFsUnknown;
    }
}

bool IsDynamicDisk(IStorageDev& device, uint32_t lbaSize) {
    std::array<uint8_t, kSectorSize> sector{};
    // LBA 2 of the disk is converted to device sectors before reading; a failed read answers
    // false.
    if (!device.ReadSectors(sector.data(), DiskLbasToSectors(2, lbaSize), 1)) return false;
    static constexpr char16_t kLdmName[] = u"LDM metadata partition";
    bool ldm = true;
    for (size_t i = 0; i < 32; ++i) {
        // The 32 UTF-16 units at byte 56 must equal the name followed by zeros: the name has 22
        // units, so units 22 to 31 must be zero.
        const char16_t want = i < std::size(kLdmName) - 1 ? kLdmName[i] : 0;
        if (LoadU16LE(sector, 56 + 2 * i) != want) ldm = false;
    }
    if (ldm) return true;
    // If the name does not match, sector 0 is read, and the disk is accepted when any of the four
    // bytes below holds 0x42.
    if (!device.ReadSectors(sector.data(), 0, 1)) return false;
    for (size_t off : {450, 466, 482, 498})
        if (sector[off] == 0x42) return true;
    return false;
}

bool ReadDatabaseRegion(IStorageDev& disk, const PrivHead& found, std::vector<uint8_t>& out) {
    const PrivHead head = InDeviceSectors(found);
    const uint64_t span = disk.GetSectorCount() - head.configStart - 2;  // wraps to "large" when past the end
    // The read never goes beyond kMaxDatabaseSectors, however large the span is.
    const uint64_t sectors = std::min(span, kMaxDatabaseSectors);
    // The buffer is zero-filled and sized to the sectors read.
    out.assign(SectorBytes(sectors), 0);
    return disk.ReadSectors(out.data(), head.configStart, sectors);
}

int BuildDynamicVolumes(std::span<IStorageDev* const> disks, std::vector<DynamicVolumeEntry>& out,
                        const VolumeProbe& probe, std::span<const uint32_t> lbaSizes) {
    std::vector<ListedDisk> listed;
    for (size_t i = 0; i < disks.size(); ++i) {
        if (!disks[i]) continue;
        // Only 512 or 4096 is passed on; any other size, or none given, passes 0.
        const uint32_t asked = i < lbaSizes.size() && (lbaSizes[i] == 512 || lbaSizes[i] == 4096) ? lbaSizes[i] : 0;
        ListedDisk d{disks[i], std::nullopt, std::nullopt};
        PrivHead head;
        if (FindPrivHead(*disks[i], head, asked)) {
            d.found = head;
            d.head = InDeviceSectors(head);
        }
        listed.push_back(std::move(d));
    }
    std::vector<uint8_t> region;
    // Each disk's database is parsed on its own; a volume that several databases describe is
    // dropped after its first build by AddVolume.
    for (const ListedDisk& disk : listed) {
        if (!disk.head) continue;
        if (!ReadDatabaseRegion(*disk.device, *disk.found, region)) {
            LogWarningA("dynamic disk %s: its database cannot be read", disk.head->diskId.c_str());
            continue;
        }
        VblkDatabase db = ParseVblkDatabase(region);
        // Parsed values are in the LBAs of the disk that holds the database, so they are converted
        // with that disk's LBA size.
        InDeviceSectors(db, disk.found->lbaSize);
        // Volumes that repeat an id share its chains: with the same type and
        // component count they make the same device, which the list already
        // holds. Built once, so a database's work stays linear in its records.
        std::set<std::tuple<uint64_t, uint8_t, uint64_t>> built;
        for (size_t v = 0; v < db.volumes.size(); ++v) {
            if (!db.IsAcceptable(v)) continue;
            const VblkVolume& volume = db.volumes[v];
            // The key is object id, volume type and component count; a repeat of all three is
            // skipped without being built.
            if (!built.emplace(volume.objectId, volume.volumeType, volume.componentCount).second) continue;
            std::unique_ptr<IDynamicDevice> device = BuildVolume(db, v, *disk.head, listed, probe);
            if (device) AddVolume(std::move(device), out, probe);
        }
    }
    // The count includes any entries `out` held before the call.
    return static_cast<int>(out.size());
}

}  // namespace korvix
