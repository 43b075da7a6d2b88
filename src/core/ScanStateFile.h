// SPDX-License-Identifier: GPL-3.0-or-later
// The scan state file (docs/scan-state.md): what a full scan gathered and how
// far it came, so that it continues after Ctrl-C, a crash or a reboot and its
// results open again without reading the disk. Decoding is all or nothing: a
// file that is truncated, corrupt, of another version or of another disk is
// refused with a one-line reason.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/ByteReader.h"
#include "search/full/ScanStatistics.h"
#include "settings/ScanSettings.h"
#include "storage/IStorageDev.h"

namespace korvix::core {

/// The version written. Version 1 (no list of unreadable sectors) is still read.
inline constexpr uint32_t kScanStateVersion = 2;

/// What tells one disk from another without reading it all.
struct DeviceIdentity {
    uint64_t sectors = 0;
    uint32_t sectorSize = 0;
    std::string model;   ///< empty when the disk tells none (an image)
    std::string serial;
    uint32_t sampleChecksum = 0;  ///< CRC-32 of a few runs of sectors spread over the disk

    bool operator==(const DeviceIdentity&) const = default;
};

/// The model and serial number sysfs gives for the block device at `path`;
/// empty for a disk image.
[[nodiscard]] std::pair<std::string, std::string> DiskModelAndSerial(const std::string& path);

/// The identity of `disk`: its size and the checksum of 8 runs of 16 sectors
/// spread from its start to its end (an unreadable sector counts as zeros).
[[nodiscard]] DeviceIdentity IdentifyDevice(IStorageDev& disk, std::string model = {}, std::string serial = {});

struct ScanState {
    DeviceIdentity device;
    bool finished = false;  ///< the pass ran to its end; the scanners hold their results
    uint64_t firstSector = 0;  ///< the range asked for
    uint64_t lastSector = UINT64_MAX;
    ScanSettings settings;
    /// Sectors scanned, as [first, end) ranges in ascending order.
    std::vector<std::pair<uint64_t, uint64_t>> scanned;
    /// Sectors the pass tried and could not read, ascending and apart; in an
    /// unfinished state only those inside `scanned`.
    std::vector<SectorRange> unreadable;
    /// Sectors a finished pass set aside and never tried (its time ran out);
    /// empty in an unfinished state, whose gaps are tried when it continues.
    std::vector<SectorRange> untried;
    /// False for a version-1 file, which kept neither list.
    bool unreadableKept = true;
    ScanStatistics statistics;
    /// Each scanner's own part, by SearchKind, in the order of the pass.
    std::vector<std::pair<int, std::vector<uint8_t>>> scanners;
};

/// The file's bytes; the payload is compressed when that makes it smaller.
[[nodiscard]] std::vector<uint8_t> EncodeScanState(const ScanState& state);
/// Decodes a whole file. False with `reason` set ("truncated: 100 of 4096
/// bytes") when it is not a complete, intact state of this version.
[[nodiscard]] bool DecodeScanState(ByteSpan bytes, ScanState& state, std::string& reason);
/// Decodes the payload alone (what follows the header, uncompressed) of a
/// file of `version` into `state`: false when it does not decode whole.
[[nodiscard]] bool DecodeScanPayload(ByteSpan payload, uint32_t version, ScanState& state);
/// Empty when `saved` names the disk `current` names; else why not.
[[nodiscard]] std::string CompareDevice(const DeviceIdentity& saved, const DeviceIdentity& current);

/// A file name for the state of `disk`'s scan, from its size, sample
/// checksum and serial number ("disk-262144-1a2b3c4d.state").
[[nodiscard]] std::string StateFileName(const DeviceIdentity& disk);

/// What the state file at `path` holds for the disk `current`.
enum class SavedScan {
    None,         ///< no file, or one that would be refused
    Interrupted,  ///< a scan to continue
    Finished,     ///< a finished scan's results
};
[[nodiscard]] SavedScan PeekStateFile(const std::string& path, const DeviceIdentity& current);

/// Reads a state file. False with `error` set when it cannot be read; false
/// with `error` empty when it does not exist.
[[nodiscard]] bool ReadStateFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);
/// Writes `bytes` to a temporary file beside `path`, syncs it, renames it
/// over `path` and syncs the folder: a crash leaves the old or the new file,
/// never a torn one.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, ByteSpan bytes, std::string& error);

}  // namespace korvix::core
