// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ScanStateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/SysBlock.h"
#include "platform/TryAllocate.h"
#include "search/full/StateCodec.h"

namespace korvix::core {
namespace {

// The file opens with these 8 bytes; the version follows at offset 8, the header length at 12 and
// the 64-bit file length at 16, which makes up kFixedHeader's 24 bytes.
constexpr char kMagic[8] = {'K', 'V', 'X', 'S', 'T', 'A', 'T', 'E'};
constexpr size_t kFixedHeader = 24;  // magic, version, header length, file length
/// The scanners bound what they gather; this bounds the file (and the
/// memory a decoded payload takes) the same way.
constexpr uint64_t kMaxPayload = uint64_t{1} << 30;
// The whole file is bounded by the largest payload plus 4096 bytes, which is the most
// DecodeScanState accepts as header length.
constexpr uint64_t kMaxFile = kMaxPayload + 4096;
// The model and serial texts are cut to this many bytes when written and read back with this
// bound.
constexpr size_t kMaxIdText = 256;
constexpr size_t kMaxScanners = 8;
constexpr size_t kMaxRanges = 1 << 20;
// The counters the file keeps: the ones before the unread-sector count, which
// a continued pass counts again from what it reads.
constexpr size_t kStateCounters = kStatUnreadSectors;
// Counters are written from index 0 up to kStateCounters, so that count must not pass the array.
static_assert(kStateCounters <= ScanStatistics::kCounterCount);
// Flag bits in the header; DecodeScanState refuses any other bit.
constexpr uint32_t kFlagFinished = 1, kFlagZlib = 2;

// Fed to zlib in chunks of at most 1 GiB so each length fits its 32-bit type; chained crc32 calls
// give the same value as one call over the whole span.
uint32_t Crc(ByteSpan b) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes 32-bit lengths.
    while (!b.empty()) {
        const size_t n = std::min<size_t>(b.size(), 1u << 30);
        crc = crc32(crc, b.data(), static_cast<uInt>(n));
        b = b.subspan(n);
    }
    return static_cast<uint32_t>(crc);
}

void PutText8(StateWriter& w, const std::string& s) {
    // Cut to kMaxIdText bytes so GetText8's bound accepts what was written.
    const std::string t = s.substr(0, kMaxIdText);
    w.Var(t.size());
    w.Bytes(ByteSpan(reinterpret_cast<const uint8_t*>(t.data()), t.size()));
}

std::string GetText8(StateReader& r) {
    // The length is read with kMaxIdText as its bound; when the reader is no longer Ok, an empty
    // string is returned instead of the bytes.
    const size_t n = r.Count(kMaxIdText);
    const ByteSpan b = r.Bytes(n);
    return r.Ok() ? std::string(b.begin(), b.end()) : std::string{};
}

void PutSettings(StateWriter& w, const ScanSettings& s) {
    // Ten flags are written as var 0 or 1 in this fixed order, and GetSettings reads them in the
    // same order; reordering either list changes the file format.
    for (bool b : {s.bootSectorSearch, s.CheckEntryDates, s.CheckEntryTimes, s.UseFirstFATSetting,
                   s.UseSecondFATSetting, s.groupByMft, s.mftOnly, s.readBitmap, s.recoverRawFiles,
                   s.recoverRawFilesOnly})
        w.Var(b ? 1 : 0);
    w.Var(s.maxRawFileSize);
    w.Var(s.selectedRawTypes.size());
    for (int id : s.selectedRawTypes) w.SVar(id);
}

ScanSettings GetSettings(StateReader& r) {
    ScanSettings s;
    for (bool* b : {&s.bootSectorSearch, &s.CheckEntryDates, &s.CheckEntryTimes, &s.UseFirstFATSetting,
                    &s.UseSecondFATSetting, &s.groupByMft, &s.mftOnly, &s.readBitmap, &s.recoverRawFiles,
                    &s.recoverRawFilesOnly})
        *b = r.Flag();
    s.maxRawFileSize = r.Var();
    // The type count is read with a bound of 1024, and the vector is sized from it before the ids
    // are read.
    s.selectedRawTypes.resize(r.Count(1024));
    for (int& id : s.selectedRawTypes) {
        const int64_t v = r.SVar();
        // An id outside 0..0xFFFF fails the reader; the loop still runs to the end, and the
        // failure shows in the payload's final result.
        if (v < 0 || v > 0xFFFF) r.Fail();
        id = static_cast<int>(v);
    }
    return s;
}

std::string SizeText(uint64_t n) { return std::to_string(n); }

// Ranges as the file keeps them: merged where they touch, inside the disk's
// `sectors` and, when given, inside `within`; at most `limit` of them. A disk
// failing in more separate places than that is listed coarser, each range
// widened to whole units of a growing size: more sectors listed unreadable,
// never fewer, so that a rescue tool pointed at them misses nothing.
std::vector<SectorRange> Bounded(const std::vector<SectorRange>& ranges, size_t limit, uint64_t sectors,
                                 const std::vector<std::pair<uint64_t, uint64_t>>* within) {
    // keep(unit) rounds each range outward to multiples of `unit`, clamps it to the disk, merges
    // it with the one before when they touch or overlap (the input is taken in ascending order),
    // then clips the result to `within` when given.
    auto keep = [&](uint64_t unit) {
        std::vector<SectorRange> wider;
        for (const SectorRange& r : ranges) {
            if (r.count == 0 || r.first >= sectors) continue;
            // With a 20-sector disk, unit 8 and range {13, 5}, first becomes 8, rEnd 18, and end
            // min(20, 24) = 20, giving {8, 12}.
            const uint64_t first = r.first / unit * unit;
            // A count running past the disk's end is clamped to `sectors` without forming an
            // overflowing sum.
            const uint64_t rEnd = std::min(sectors, r.count > sectors - r.first ? sectors : r.first + r.count);
            // Rounding up is skipped when rEnd + unit would overflow; the min then clamps the end
            // to the disk.
            const uint64_t end = std::min(sectors, rEnd > UINT64_MAX - unit ? UINT64_MAX : (rEnd + unit - 1) / unit * unit);
            if (!wider.empty() && wider.back().first + wider.back().count >= first)
                wider.back().count = std::max(wider.back().first + wider.back().count, end) - wider.back().first;
            else
                wider.push_back({first, end - first});
        }
        if (!within) return wider;
        std::vector<SectorRange> kept;
        // Two-pointer intersection of the ascending widened ranges with the ascending [first, end)
        // pairs of `within`; whichever of the current pair ends first is advanced.
        for (size_t i = 0, j = 0; i < within->size() && j < wider.size();) {
            const auto& [first, end] = (*within)[i];
            const uint64_t wEnd = wider[j].first + wider[j].count;
            const uint64_t from = std::max(first, wider[j].first), to = std::min(end, wEnd);
            if (from < to) {
                // Pieces that meet end to start are joined into one range.
                if (!kept.empty() && kept.back().first + kept.back().count == from)
                    kept.back().count += to - from;
                else
                    kept.push_back({from, to - from});
            }
            if (end < wEnd) ++i;
            else ++j;
        }
        return kept;
    };
    std::vector<SectorRange> out = keep(1);
    // The unit doubles until the list fits `limit`. After 2^63 the unit wraps to 0 and ends the
    // loop, so the last, coarsest list is returned even if it is still over the limit.
    for (uint64_t unit = 2; out.size() > limit && unit != 0; unit <<= 1) out = keep(unit);
    return out;
}

// Ascending ranges apart from each other: a `var` count, then per range the
// sectors since the end of the one before (from 0) and its length.
void PutRanges(StateWriter& w, const std::vector<SectorRange>& ranges) {
    // Ranges {10, 5} and {20, 3} are written as 2, 10, 5, 5, 3: the second gap is measured from
    // sector 15, where the first range ends.
    w.Var(ranges.size());
    uint64_t end = 0;
    for (const SectorRange& r : ranges) {
        w.Var(r.first - end);
        w.Var(r.count);
        end = r.first + r.count;
    }
}

// The same, each range inside the disk's `sectors`.
std::vector<SectorRange> GetRanges(StateReader& r, uint64_t sectors) {
    std::vector<SectorRange> ranges;
    const size_t n = r.Count(kMaxRanges, 2);
    uint64_t end = 0;
    for (size_t i = 0; i < n && r.Ok(); ++i) {
        const uint64_t gap = r.Var(), length = r.Var();
        // Refused: a zero gap after the first range (ranges must not touch), a zero length, or a
        // range running past `sectors`. The subtractions cannot wrap because earlier checks keep
        // end within the disk. On a 100-sector disk, gap 95 with length 10 fails because 10 > 5.
        if ((i != 0 && gap == 0) || gap > sectors - end || length == 0 || length > sectors - end - gap) {
            r.Fail();
            break;
        }
        ranges.push_back({end + gap, length});
        end += gap + length;
    }
    return ranges;
}

// True when every range lies inside the union of `within`; both lists are ascending, and `w` only
// moves forward, skipping pairs that end at or before the range's start.
bool Inside(const std::vector<SectorRange>& ranges, const std::vector<std::pair<uint64_t, uint64_t>>& within) {
    size_t w = 0;
    for (const SectorRange& r : ranges) {
        while (w < within.size() && within[w].second <= r.first) ++w;
        if (w == within.size() || within[w].first > r.first) return false;
        // Ranges of `within` that touch count as one.
        uint64_t covered = within[w].second;
        // Follows pairs that start exactly where the last one ended until the range is covered or
        // a gap appears.
        for (size_t k = w + 1; covered - r.first < r.count && k < within.size() && within[k].first == covered; ++k)
            covered = within[k].second;
        if (covered - r.first < r.count) return false;
    }
    return true;
}

}  // namespace

std::pair<std::string, std::string> DiskModelAndSerial(const std::string& path) {
    struct stat st {};
    // Only a block device gets a model and serial; anything else, or a failed stat, gives an empty
    // pair.
    if (::stat(path.c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) return {};
    std::error_code ec;
    // canonical resolves links to the device node, and only its final name component is passed to
    // ReadSysfsIdentity.
    const std::filesystem::path real = std::filesystem::canonical(path, ec);
    RawDiskIdentity identity;
    if (ec || !ReadSysfsIdentity(real.filename().string(), identity)) return {};
    // Vendor and product are joined with a space; a missing vendor leaves the product alone.
    std::string model = identity.Vendor.empty() ? identity.Product : identity.Vendor + " " + identity.Product;
    return {model, identity.Serial};
}

DeviceIdentity IdentifyDevice(IStorageDev& disk, std::string model, std::string serial) {
    DeviceIdentity id;
    id.sectors = disk.GetSectorCount();
    // The sector size recorded is the constant kSectorSize, not a value read from the disk.
    id.sectorSize = static_cast<uint32_t>(kSectorSize);
    id.model = std::move(model);
    id.serial = std::move(serial);
    // 8 runs of 16 sectors from the disk's start to its end: a few reads,
    // yet something of almost any used disk.
    constexpr uint64_t kSamples = 8, kRun = 16;
    uLong crc = crc32(0L, Z_NULL, 0);
    // A disk under 16 sectors is sampled in shorter runs; a disk of 0 sectors gives run 0, so
    // nothing is read and the checksum is that of no bytes.
    const uint64_t run = std::min(kRun, id.sectors);
    std::vector<uint8_t> bytes(SectorBytes(run));
    for (uint64_t i = 0; run != 0 && i < kSamples; ++i) {
        const uint64_t span = id.sectors - run, step = kSamples - 1;
        // Spreads the 8 runs evenly, the first at 0 and the last at span. Splitting the product
        // avoids overflowing span * i: with span 100 and step 7, i = 1 gives 14 + 0 = 14 and i = 7
        // gives 98 + 2 = 100.
        const uint64_t first = span / step * i + span % step * i / step;
        // When a run fails to read, its sectors are read one at a time and each unreadable one is
        // zeroed, so a bad sector adds fixed zeros to the checksum instead of stale buffer bytes.
        if (!disk.ReadSectors(bytes.data(), first, run))
            for (uint64_t k = 0; k < run; ++k)
                if (!disk.ReadSectors(bytes.data() + k * kSectorSize, first + k, 1))
                    std::fill_n(bytes.data() + k * kSectorSize, kSectorSize, 0);
        // The buffer holds at most 16 sectors, so its size fits zlib's 32-bit length.
        crc = crc32(crc, bytes.data(), static_cast<uInt>(bytes.size()));
    }
    id.sampleChecksum = static_cast<uint32_t>(crc);
    return id;
}

std::vector<uint8_t> EncodeScanState(const ScanState& state) {
    StateWriter payload;
    payload.Var(state.firstSector);
    payload.Var(state.lastSector);
    PutSettings(payload, state.settings);
    payload.Var(state.scanned.size());
    // `scanned` holds [first, end) pairs; they are written as a start and a length.
    for (const auto& [first, end] : state.scanned) {
        payload.Var(first);
        payload.Var(end - first);
    }
    const uint64_t sectors = state.device.sectors;
    // An unfinished pass keeps only the unreadable sectors inside what it scanned, and its untried
    // list is written empty; DecodeScanPayload refuses an unfinished state that breaks either
    // rule.
    PutRanges(payload, Bounded(state.unreadable, kMaxRanges, sectors, state.finished ? nullptr : &state.scanned));
    PutRanges(payload, state.finished ? Bounded(state.untried, kMaxRanges, sectors, nullptr) : std::vector<SectorRange>{});
    // Only the counters before the unread-sector count are written.
    for (size_t i = 0; i < kStateCounters; ++i) payload.Var(state.statistics.counters[i]);
    payload.Var(state.scanners.size());
    for (const auto& [kind, bytes] : state.scanners) {
        payload.SVar(kind);
        payload.Var(bytes.size());
        payload.Bytes(bytes);
    }

    const std::vector<uint8_t>& raw = payload.Data();
    uint32_t flags = state.finished ? kFlagFinished : 0;
    std::vector<uint8_t> packed;
    // Payloads of 256 bytes or less are stored raw; larger ones are compressed at level 6, and the
    // result is kept only when it is smaller.
    if (raw.size() > 256) {
        uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
        packed.resize(packedSize);
        if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) == Z_OK &&
            packedSize < raw.size()) {
            packed.resize(packedSize);
            flags |= kFlagZlib;
        } else {
            // When compression fails or saves nothing, the raw bytes are stored and kFlagZlib
            // stays clear.
            packed.clear();
        }
    }
    const std::vector<uint8_t>& stored = (flags & kFlagZlib) ? packed : raw;

    // The header fields that follow the fixed 24 bytes; DecodeScanState reads them back in this
    // order.
    StateWriter body;
    body.Var(state.device.sectors);
    body.Var(state.device.sectorSize);
    PutText8(body, state.device.model);
    PutText8(body, state.device.serial);
    body.U32(state.device.sampleChecksum);
    body.Var(flags);
    body.Var(stored.size());
    body.Var(raw.size());
    // This checksum covers the bytes as stored, which are the compressed ones when kFlagZlib is
    // set.
    body.U32(Crc(stored));

    StateWriter file;
    file.Bytes(ByteSpan(reinterpret_cast<const uint8_t*>(kMagic), sizeof kMagic));
    file.U32(kScanStateVersion);
    // The header length counts the fixed 24 bytes, this body and the trailing 4-byte header
    // checksum; the file length adds the stored payload.
    const uint32_t headerLength = static_cast<uint32_t>(kFixedHeader + body.Data().size() + 4);
    file.U32(headerLength);
    file.U64(headerLength + stored.size());
    file.Bytes(body.Data());
    // The header checksum covers everything written so far, from the magic through the body.
    file.U32(Crc(file.Data()));
    file.Bytes(stored);
    return std::move(file.Data());
}

bool DecodeScanState(ByteSpan bytes, ScanState& out, std::string& reason) {
    if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        // A short input that matches the start of the magic is reported as truncated; an empty or
        // foreign input is reported as not a scan state.
        reason = bytes.size() < sizeof kMagic && !bytes.empty() &&
                         std::memcmp(bytes.data(), kMagic, bytes.size()) == 0
                     ? "truncated: " + SizeText(bytes.size()) + " bytes"
                     : "not a Korvix scan state";
        return false;
    }
    if (bytes.size() < kFixedHeader) {
        reason = "truncated: " + SizeText(bytes.size()) + " bytes";
        return false;
    }
    const uint32_t version = LoadU32LE(bytes, 8);
    // Version 0 and versions newer than this program's are refused.
    if (version < 1 || version > kScanStateVersion) {
        reason = "version " + std::to_string(version) + "; this program reads version " +
                 std::to_string(kScanStateVersion) + " and older";
        return false;
    }
    const uint32_t headerLength = LoadU32LE(bytes, 12);
    const uint64_t fileLength = LoadU64LE(bytes, 16);
    // The header must hold at least the fixed part and its checksum (28 bytes), and at most 4096
    // bytes.
    if (headerLength < kFixedHeader + 4 || headerLength > 4096 || fileLength < headerLength || fileLength > kMaxFile) {
        reason = "corrupt: impossible header lengths";
        return false;
    }
    if (bytes.size() < fileLength) {
        reason = "truncated: " + SizeText(bytes.size()) + " of " + SizeText(fileLength) + " bytes";
        return false;
    }
    if (bytes.size() > fileLength) {
        // Bytes past the recorded length are refused as corruption rather than ignored.
        reason = "corrupt: " + SizeText(bytes.size() - fileLength) + " bytes after its end";
        return false;
    }
    if (Crc(bytes.first(headerLength - 4)) != LoadU32LE(bytes, headerLength - 4)) {
        reason = "corrupt: header checksum mismatch";
        return false;
    }
    // The header reader spans the fields between the fixed 24 bytes and the header checksum.
    StateReader header(bytes.subspan(kFixedHeader, headerLength - 4 - kFixedHeader));
    ScanState state;
    state.device.sectors = header.Var();
    state.device.sectorSize = header.Var32();
    state.device.model = GetText8(header);
    state.device.serial = GetText8(header);
    state.device.sampleChecksum = header.U32();
    const uint64_t flags = header.Var();
    const uint64_t storedLength = header.Var();
    const uint64_t rawLength = header.Var();
    const uint32_t payloadCrc = header.U32();
    const ByteSpan stored = bytes.subspan(headerLength);
    // Refused when the fields do not use up the header exactly, when an unknown flag bit is set,
    // when the stored length differs from what follows the header, or when the raw length passes
    // the payload bound.
    if (!header.Done() || (flags & ~uint64_t{kFlagFinished | kFlagZlib}) != 0 || storedLength != stored.size() ||
        rawLength > kMaxPayload) {
        reason = "corrupt: header fields";
        return false;
    }
    if (Crc(stored) != payloadCrc) {
        reason = "corrupt: checksum mismatch";
        return false;
    }
    state.finished = (flags & kFlagFinished) != 0;

    std::vector<uint8_t> unpacked;
    ByteSpan raw = stored;
    if (flags & kFlagZlib) {
        // zlib cannot expand more than about 1032 times; more means a lie.
        if (rawLength / 1032 > storedLength + 1 || !TryAssign(unpacked, rawLength)) {
            reason = "corrupt: payload size";
            return false;
        }
        uLongf size = static_cast<uLongf>(rawLength);
        // Decompression must yield exactly the recorded raw length.
        if (uncompress(unpacked.data(), &size, stored.data(), static_cast<uLong>(stored.size())) != Z_OK ||
            size != rawLength) {
            reason = "corrupt: compressed payload";
            return false;
        }
        raw = unpacked;
    } else if (rawLength != storedLength) {
        reason = "corrupt: payload size";
        return false;
    }

    if (!DecodeScanPayload(raw, version, state)) {
        reason = "corrupt: payload does not decode";
        return false;
    }
    // `out` is assigned only here, so every failed decode leaves the caller's state unchanged.
    out = std::move(state);
    return true;
}

bool DecodeScanPayload(ByteSpan payload, uint32_t version, ScanState& state) {
    StateReader r(payload);
    state.firstSector = r.Var();
    state.lastSector = r.Var();
    state.settings = GetSettings(r);
    const size_t ranges = r.Count(kMaxRanges, 2);
    uint64_t end = 0;
    state.scanned.clear();
    for (size_t i = 0; i < ranges && r.Ok(); ++i) {
        const uint64_t first = r.Var(), length = r.Var();
        // Scanned ranges must be ascending and non-overlapping (they may touch), non-empty and
        // free of overflow.
        if (first < end || length == 0 || length > UINT64_MAX - first) r.Fail();
        end = first + length;
        state.scanned.emplace_back(first, end);
    }
    // Version 1 files carry no unreadable or untried lists; unreadableKept records which kind was
    // read.
    state.unreadableKept = version >= 2;
    state.unreadable.clear();
    state.untried.clear();
    if (state.unreadableKept) {
        state.unreadable = GetRanges(r, state.device.sectors);
        state.untried = GetRanges(r, state.device.sectors);
        // An unfinished pass tries its gaps again: what it lost lies in what it finished.
        if (!state.finished && (!state.untried.empty() || !Inside(state.unreadable, state.scanned))) r.Fail();
    }
    for (size_t i = 0; i < kStateCounters; ++i) state.statistics.counters[i] = r.Var();
    const size_t scanners = r.Count(kMaxScanners, 2);
    state.scanners.clear();
    for (size_t i = 0; i < scanners && r.Ok(); ++i) {
        const int64_t kind = r.SVar();
        const size_t length = r.Count(SIZE_MAX);
        const ByteSpan part = r.Bytes(length);
        // The kind is checked after its bytes are read, so the reader's position moves past them
        // either way.
        if (kind < 0 || kind > 0xFFFF) r.Fail();
        if (r.Ok()) state.scanners.emplace_back(static_cast<int>(kind), std::vector<uint8_t>(part.begin(), part.end()));
    }
    // The payload must be used up exactly, and the first sector must not be after the last.
    return r.Done() && state.firstSector <= state.lastSector;
}

// Returns the first mismatch as text, or an empty string when the disks agree. The model and
// serial are compared only when both sides have one.
std::string CompareDevice(const DeviceIdentity& saved, const DeviceIdentity& current) {
    if (saved.sectors != current.sectors)
        return "of another disk: " + SizeText(saved.sectors) + " sectors, this one has " + SizeText(current.sectors);
    if (saved.sectorSize != current.sectorSize)
        return "of another disk: sectors of " + SizeText(saved.sectorSize) + " bytes, this one has " +
               SizeText(current.sectorSize);
    if (!saved.model.empty() && !current.model.empty() && saved.model != current.model)
        return "of another disk: model " + saved.model + ", this one is " + current.model;
    if (!saved.serial.empty() && !current.serial.empty() && saved.serial != current.serial)
        return "of another disk: serial " + saved.serial + ", this one has " + current.serial;
    if (saved.sampleChecksum != current.sampleChecksum)
        return "of another disk: its sampled sectors differ";
    return {};
}

std::string StateFileName(const DeviceIdentity& disk) {
    char checksum[16];
    // The sample checksum as 8 hex digits.
    std::snprintf(checksum, sizeof checksum, "%08x", disk.sampleChecksum);
    std::string name = "disk-" + std::to_string(disk.sectors) + "-" + checksum;
    std::string serial;
    // The serial keeps only ASCII letters, digits, '-' and '_', and at most 64 of them; "AB 12/x"
    // becomes "AB12x", and an empty result adds nothing to the name.
    for (char c : disk.serial)
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_')
            serial.push_back(c);
    if (!serial.empty()) name += "-" + serial.substr(0, 64);
    return name + ".state";
}

SavedScan PeekStateFile(const std::string& path, const DeviceIdentity& current) {
    std::vector<uint8_t> bytes;
    std::string error;
    ScanState state;
    // A missing, unreadable or undecodable file, or one from another disk, gives None.
    if (!ReadStateFile(path, bytes, error) || !DecodeScanState(bytes, state, error) ||
        !CompareDevice(state.device, current).empty())
        return SavedScan::None;
    return state.finished ? SavedScan::Finished : SavedScan::Interrupted;
}

bool ReadStateFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    error.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A file that does not exist leaves `error` empty, so callers can tell no state from a
        // failure.
        if (errno != ENOENT) error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) error = path + " is not a regular file";
    // The size is checked before any memory is allocated for it.
    if (ok && static_cast<uint64_t>(st.st_size) > kMaxFile) {
        error = path + " is too large for a scan state";
        ok = false;
    }
    if (ok && !TryAssign(bytes, static_cast<uint64_t>(st.st_size))) {
        error = "no memory to read " + path;
        ok = false;
    }
    size_t done = 0;
    // Short reads continue and EINTR retries; a read returning 0 before the recorded size is
    // reached counts as an error.
    while (ok && done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = "cannot read " + path + (n < 0 ? std::string(": ") + std::strerror(errno) : "");
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return ok;
}

bool WriteFileAtomically(const std::string& path, ByteSpan bytes, std::string& error) {
    const std::filesystem::path target(path);
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    // The temporary file is hidden beside the target, in the same folder, so the rename replaces
    // the target in one step.
    const std::string temporary = (folder / ("." + target.filename().string() + ".tmp")).string();
    // Created readable and writable by the owner only.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot write " + temporary + ": " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    // Keeps errno from a failed write or fsync, since close may change it; when every step before
    // the rename succeeded, the rename's own errno is reported instead.
    const int savedErrno = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(ok ? errno : savedErrno);
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename lives in the folder: sync it too, so that it survives power loss.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened or synced is ignored: the file has already been renamed into
    // place.
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace korvix::core
