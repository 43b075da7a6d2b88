// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout/VblkDatabase.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "diag/Log.h"
#include "layout/VblkFieldReader.h"

namespace korvix {
namespace {

// Rebuilds the VBLK records of a dynamic-disk database from 128-byte units, parses each into
// volume, component, partition or disk lists, then links them by object id. ParseVblkDatabase
// first sorts the units into first fragments and per-record continuations. It then joins each
// record into one buffer (24-byte header plus data) and passes it to ParseVblkRecord, which
// chooses a parser by the type byte. Link must run once, after every record is parsed;
// IsAcceptable only reads what it stored.
constexpr size_t kHeaderSize = 24;       // of a first fragment
// 128 − 24: the rest of a first unit behind its header.
constexpr size_t kFirstData = 104;       // data bytes in a first fragment
// 128 − 16: a continuation unit after its 16-byte header.
constexpr size_t kContinuationData = 112;  // data bytes in a further fragment, from offset 16

// Where a unit lies in the region, and its record id, fragment number and fragment count, read
// from offsets 8, 12 and 14.
struct Unit {
    size_t offset;
    uint32_t recordId;
    uint16_t fragment;
    uint16_t fragmentCount;
};

// Fields are read in fixed order, and the skips pass bytes that are not kept; any read past the
// end leaves f not Ok, and the volume is then not added.
bool ParseVolume(VblkFieldReader& f, uint8_t flags, VblkDatabase& db) {
    VblkVolume v;
    v.objectId = f.VarNumber();
    v.name = f.VarString(DynamicVolumeInfo::kVolumeNameField);
    v.typeText = f.VarString(128);
    f.Skip(1);
    f.Skip(14);  // state
    v.volumeType = f.U8();
    f.Skip(6);
    v.componentCount = f.VarNumber();
    f.Skip(16);
    v.sectorCount = f.VarNumber();
    f.Skip(4);
    v.partitionType = f.U8();
    const ByteSpan guid = f.Bytes(16);
    // The GUID is copied only when all 16 bytes were there; otherwise it stays zero.
    if (guid.size() == 16) std::copy(guid.begin(), guid.end(), v.guid.begin());
    // Only flags 0x02 carry the extra drive hint string.
    if (flags == 0x02) v.driveHint = f.VarString(DynamicVolumeInfo::kVolumeNameField);
    if (!f.Ok()) return false;
    db.volumes.push_back(std::move(v));
    return true;
}

bool ParseComponent(VblkFieldReader& f, uint8_t flags, VblkDatabase& db) {
    VblkComponent c;
    c.objectId = f.VarNumber();
    c.name = f.VarString(DynamicVolumeInfo::kVolumeNameField);
    c.state = f.VarString(128);
    c.componentType = f.U8();
    f.Skip(4);
    c.partitionCount = f.VarNumber();
    f.Skip(16);
    c.parentVolumeId = f.VarNumber();
    // Only flags 0x10 carry the stripe size and column count.
    if (flags == 0x10) {
        f.Skip(1);
        c.stripeSize = f.VarNumber();
        c.columnCount = f.VarNumber();
    }
    if (!f.Ok()) return false;
    db.components.push_back(std::move(c));
    return true;
}

bool ParsePartition(VblkFieldReader& f, uint8_t flags, VblkDatabase& db) {
    VblkPartition p;
    p.objectId = f.VarNumber();
    p.name = f.VarString(DynamicVolumeInfo::kVolumeNameField);
    f.Skip(12);
    p.startSector = f.U64BE();
    p.volumeOffset = f.U64BE();
    p.sectorCount = f.VarNumber();
    p.parentComponentId = f.VarNumber();
    p.diskObjectId = f.VarNumber();
    // Only flags 0x08 or 0x48 carry a column index.
    if (flags == 0x08 || flags == 0x48) p.columnIndex = f.VarNumber();
    if (!f.Ok()) return false;
    db.partitions.push_back(std::move(p));
    return true;
}

// The low four bits as a lowercase hex digit.
char HexDigit(unsigned v) { return "0123456789abcdef"[v & 15]; }

bool ParseDisk(VblkFieldReader& f, uint8_t type, VblkDatabase& db) {
    VblkDisk d;
    d.objectId = f.VarNumber();
    d.name = f.VarString(DynamicVolumeInfo::kVolumeNameField);
    if (type == kVblkDisk) {
        d.diskId = f.VarString(DynamicMember::kDiskIdField);
        d.alternateName = f.VarString(DynamicVolumeInfo::kVolumeNameField);
    } else {
        // The newer disk record keeps the id as 16 binary bytes; written as
        // GUID text in stored order it matches the PRIVHEAD's text id.
        const ByteSpan id = f.Bytes(16);
        // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping, each byte as two hex
        // digits in stored order.
        for (size_t i = 0; i < id.size(); ++i) {
            if (i == 4 || i == 6 || i == 8 || i == 10) d.diskId.push_back('-');
            d.diskId.push_back(HexDigit(id[i] >> 4));
            d.diskId.push_back(HexDigit(id[i]));
        }
    }
    if (!f.Ok()) return false;
    db.disks.push_back(std::move(d));
    return true;
}

// Links volumes to components, components to partitions and partitions to
// disks by object id, through maps built once: linear in the records, also
// when many repeat one id. Chains end up in descending index order, the order
// in which the records were always linked.
void Link(VblkDatabase& db) {
    constexpr size_t kNone = VblkDatabase::kNoChain;
    std::unordered_map<uint64_t, size_t> chainOfVolumeId;
    for (size_t c = 0; c < db.components.size(); ++c) {
        // emplace keeps the first mapping, so the first component naming a parent id opens its
        // chain and later ones with that id append to it.
        auto [it, added] = chainOfVolumeId.emplace(db.components[c].parentVolumeId, db.componentChains.size());
        if (added) db.componentChains.emplace_back();
        db.componentChains[it->second].push_back(c);
    }
    std::unordered_map<uint64_t, size_t> chainOfComponentId;
    for (size_t p = 0; p < db.partitions.size(); ++p) {
        auto [it, added] = chainOfComponentId.emplace(db.partitions[p].parentComponentId, db.partitionChains.size());
        if (added) db.partitionChains.emplace_back();
        db.partitionChains[it->second].push_back(p);
    }
    std::unordered_map<uint64_t, size_t> diskById;  // the first disk of an id wins
    for (size_t d = 0; d < db.disks.size(); ++d) diskById.emplace(db.disks[d].objectId, d);
    // A partition whose disk id matches no disk keeps nullopt, which makes its chain not whole.
    db.partitionDisk.assign(db.partitions.size(), std::nullopt);
    for (size_t p = 0; p < db.partitions.size(); ++p) {
        const auto disk = diskById.find(db.partitions[p].diskObjectId);
        if (disk != diskById.end()) db.partitionDisk[p] = disk->second;
    }

    // Volumes that repeat an object id all get the same chain index.
    db.volumeChain.assign(db.volumes.size(), kNone);
    for (size_t v = 0; v < db.volumes.size(); ++v) {
        const auto chain = chainOfVolumeId.find(db.volumes[v].objectId);
        if (chain != chainOfVolumeId.end()) db.volumeChain[v] = chain->second;
    }
    db.componentChain.assign(db.components.size(), kNone);
    for (size_t c = 0; c < db.components.size(); ++c) {
        const auto chain = chainOfComponentId.find(db.components[c].objectId);
        if (chain != chainOfComponentId.end()) db.componentChain[c] = chain->second;
    }
    // The chains were filled in ascending index order; reversing them gives descending order, e.g.
    // components 2, 5 and 9 of one volume become 9, 5, 2.
    for (auto& chain : db.componentChains) std::reverse(chain.begin(), chain.end());
    for (auto& chain : db.partitionChains) std::reverse(chain.begin(), chain.end());

    // Each partition chain is judged once, so judging a component costs a lookup however many
    // partitions it has.
    std::vector<bool> partitionChainWhole(db.partitionChains.size());
    for (size_t i = 0; i < db.partitionChains.size(); ++i)
        partitionChainWhole[i] = std::all_of(db.partitionChains[i].begin(), db.partitionChains[i].end(),
                                             [&](size_t p) { return db.partitionDisk[p].has_value(); });
    db.chainAcceptable.assign(db.componentChains.size(), false);
    for (size_t i = 0; i < db.componentChains.size(); ++i) {
        db.chainAcceptable[i] = std::all_of(db.componentChains[i].begin(), db.componentChains[i].end(), [&](size_t c) {
            const uint8_t ct = db.components[c].componentType;
            // A component passes when its type is 1 to 3, it has a partition chain, and that chain
            // is whole; a chain passes only when all of its components pass.
            return ct >= 1 && ct <= 3 && db.componentChain[c] != kNone && partitionChainWhole[db.componentChain[c]];
        });
    }
}

}  // namespace

bool VblkDatabase::IsAcceptable(size_t volume) const {
    // An index past the volumes is not acceptable.
    if (volume >= volumes.size()) return false;
    const uint8_t type = volumes[volume].volumeType;
    // Only the volume type and the presence of a chain are tested here; the rest was settled per
    // chain in Link.
    return (type == 3 || type == 4) && volumeChain[volume] != kNoChain && chainAcceptable[volumeChain[volume]];
}

bool ParseVblkRecord(ByteSpan record, VblkDatabase& db) {
    // Anything shorter than the 24-byte header is rejected; the flags and type bytes sit at 18 and
    // 19.
    if (record.size() < kHeaderSize) return false;
    const uint8_t flags = record[18];
    const uint8_t type = record[19];
    VblkFieldReader f(record);
    switch (type) {
        case kVblkVolume: return ParseVolume(f, flags, db);
        case kVblkComponent: return ParseComponent(f, flags, db);
        case kVblkPartition: return ParsePartition(f, flags, db);
        case kVblkDisk:
        // Both disk record types share one parser, which branches on the type.
        case kVblkDisk4: return ParseDisk(f, type, db);
        default: return false;
    }
}

VblkDatabase ParseVblkDatabase(ByteSpan region) {
    VblkDatabase db;
    std::vector<Unit> firsts;
    std::unordered_map<uint32_t, std::vector<Unit>> continuations;  // per record id, in region order
    // The region is stepped in whole units, so a partial unit at the end is ignored, as is any
    // unit without the VBLK magic.
    for (size_t off = 0; off + VblkDatabase::kUnitSize <= region.size(); off += VblkDatabase::kUnitSize) {
        const ByteSpan unit = region.subspan(off, VblkDatabase::kUnitSize);
        if (std::memcmp(unit.data(), "VBLK", 4) != 0) continue;
        const Unit u{off, LoadU32BE(unit, 8), LoadU16BE(unit, 12), LoadU16BE(unit, 14)};
        // Units with record id 0 or fragment count 0 are ignored, and a continuation is kept only
        // when its count says there is more than one fragment.
        if (u.recordId == 0 || u.fragmentCount == 0) continue;
        if (u.fragment == 0)
            firsts.push_back(u);
        else if (u.fragmentCount > 1)
            continuations[u.recordId].push_back(u);
    }

    std::vector<uint8_t> record;
    for (const Unit& first : firsts) {
        const ByteSpan unit = region.subspan(first.offset, VblkDatabase::kUnitSize);
        // The record's data length is read from offset 20 of its first unit.
        const uint64_t dataLength = LoadU32BE(unit, 20);
        static const std::vector<Unit> kNone;
        const auto found = first.fragmentCount > 1 ? continuations.find(first.recordId) : continuations.end();
        const std::vector<Unit>& more = found != continuations.end() ? found->second : kNone;
        // A record can only be as long as its fragments can carry; checked
        // before allocating so that a damaged length cannot ask for gigabytes.
        const uint64_t fragmentsHere = std::min<uint64_t>(first.fragmentCount - 1u, more.size());
        if (dataLength > kFirstData + kContinuationData * fragmentsHere) {
            LogTraceA("VBLK record %u: %llu data bytes do not fit its fragments", first.recordId,
                      static_cast<unsigned long long>(dataLength));
            continue;
        }
        // The buffer is header plus data, zero-filled; the first unit gives at most 128 bytes, so
        // a short record takes only what it needs.
        record.assign(static_cast<size_t>(dataLength) + kHeaderSize, 0);
        std::memcpy(record.data(), unit.data(), std::min<size_t>(record.size(), VblkDatabase::kUnitSize));
        if (first.fragmentCount > 1) {
            uint64_t missing = dataLength > kFirstData ? dataLength - kFirstData : 0;
            size_t write = VblkDatabase::kUnitSize;
            uint16_t expected = 1;
            unsigned used = 1;
            // Continuations are taken in region order, each only when it carries the next expected
            // number; one that comes before its predecessor or repeats a number is skipped.
            for (const Unit& c : more) {
                if (missing == 0) break;
                if (c.fragment != expected) continue;
                // Each continuation adds up to 112 bytes from its offset 16, and the last adds
                // only what is still missing.
                const size_t n = static_cast<size_t>(std::min<uint64_t>(missing, kContinuationData));
                std::memcpy(record.data() + write, region.data() + c.offset + 16, n);
                write += n;
                missing -= n;
                ++expected;
                ++used;
            }
            // The record must use every fragment it declares; a count of 3 with data that fits in
            // two fragments ends with used 2, and the record is dropped.
            if (missing != 0 || used != first.fragmentCount) {
                LogTraceA("VBLK record %u: a fragment is missing", first.recordId);
                continue;
            }
        }
        (void)ParseVblkRecord(record, db);
    }
    // Linking runs only after every record is in the lists, since chains join records by id across
    // all of them.
    Link(db);
    return db;
}

}  // namespace korvix
