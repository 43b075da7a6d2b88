// SPDX-License-Identifier: GPL-3.0-or-later
#include "recover/RecoveryWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "diag/Log.h"
#include "fs/tree/FileSystemType.h"
#include "platform/FileTime.h"
#include "platform/PosixIo.h"
#include "platform/UniqueFd.h"
#include "recover/CompressionUnits.h"
#include "recover/EncryptedExport.h"
#include "recover/Lznt1.h"
#include "recover/NtfsFileData.h"
#include "storage/PartitionDevice.h"
#include "storage/SalvagingRead.h"

namespace korvix {
namespace {

constexpr uint64_t kPieceSectors = 128;  // 64 KiB
constexpr size_t kPieceBytes = kPieceSectors * kSectorSize;
constexpr uint64_t kRunReadSectors = 2048;  // 1 MiB: one read and one write for plain runs
constexpr uint32_t kMaxCompressedSectorsPerCluster = 8;  // clusters of at most 4096 bytes

bool Cancelled(int answer) { return answer == kCallbackCancel; }

class FileCopier {
public:
    // The buffer holds one read of a plain run: up to 1 MiB, no more than the
    // file needs, and never less than one compression unit.
    FileCopier(RecoveryWriterContext& context, int fd, uint64_t toWrite)
        : m_context(context),
          m_fd(fd),
          m_bufferSectors(std::clamp<uint64_t>((toWrite + kPieceBytes - 1) / kPieceBytes * kPieceSectors,
                                               kPieceSectors, kRunReadSectors)),
          m_buffer(new uint8_t[m_bufferSectors * kSectorSize]),
          m_deviceSectors(HeldSectors(*context.device)) {}

    // Reads up to 128 sectors at `cluster` + `sectorOffset` into the cleared
    // buffer (a piece of a compressed file).
    void ReadClusters(int64_t cluster, uint64_t sectorOffset, uint64_t sectors) {
        std::memset(m_buffer.get(), 0, kPieceBytes);
        m_unread.clear();
        if (cluster < 0 || sectors == 0) return;
        ReadSectorsAt(ClusterSector(cluster, sectorOffset), std::min(sectors, kPieceSectors));
    }

    // Fills the buffer with `sectors` sectors of a plain run in one read, so
    // that large files move in few system calls. Holes are zeros; clusters
    // that are not known, sectors past the device's end and sectors that
    // cannot be read are zeros too, and noted as missing.
    void ReadRun(int64_t cluster, uint64_t sectorOffset, uint64_t sectors) {
        m_unread.clear();
        if (cluster < 0) {
            std::memset(m_buffer.get(), 0, sectors * kSectorSize);
            if (cluster == DataRun::kMissing) m_unread.push_back({0, sectors});
            return;
        }
        ReadSectorsAt(ClusterSector(cluster, sectorOffset), sectors);
    }

    // Bytes of the file past this offset were never written: zeros.
    void SetValidDataLength(uint64_t valid) { m_valid = valid; }

    // Writes `bytes` of the buffer; 0, 1 or 2.
    int Emit(const uint8_t* data, size_t bytes) {
        std::vector<uint8_t> masked;
        if (m_offset + bytes > m_valid) {
            const size_t keep = m_offset < m_valid ? static_cast<size_t>(m_valid - m_offset) : 0;
            masked.assign(bytes, 0);
            std::memcpy(masked.data(), data, keep);
            data = masked.data();
        }
        if (!WriteAll(m_fd, data, bytes)) return kRecoverFailed;
        m_offset += bytes;
        if (m_context.callback && Cancelled(m_context.callback->BytesDone(bytes))) return kRecoverCancelled;
        return kRecoverWritten;
    }

    int PlainCopy(IDataRunList& runs, uint64_t toWrite) {
        const uint64_t spc = m_context.sectorsPerCluster;
        // Bytes past the valid data length were never written: zeros.
        const uint64_t valid = runs.GetValidDataLength();
        uint64_t position = 0;
        for (const DataRun* run = runs.GetFirstRun(); run && toWrite > 0; run = runs.GetNextRun()) {
            if (run->count > UINT64_MAX / spc) return kRecoverFailed;
            const uint64_t sectors = run->count * spc;
            for (uint64_t offset = 0; offset < sectors && toWrite > 0;) {
                const uint64_t wanted = (toWrite + kSectorSize - 1) / kSectorSize;
                const uint64_t pieceSectors = std::min({m_bufferSectors, sectors - offset, wanted});
                ReadRun(run->start, offset, pieceSectors);
                const size_t bytes = static_cast<size_t>(std::min<uint64_t>(pieceSectors * kSectorSize, toWrite));
                NoteUnread(bytes);
                if (position + bytes > valid) {
                    const size_t keep = position < valid ? static_cast<size_t>(valid - position) : 0;
                    std::memset(m_buffer.get() + keep, 0, bytes - keep);
                }
                position += bytes;
                if (const int result = EmitInPieces(m_buffer.get(), bytes)) return result;
                toWrite -= bytes;
                offset += pieceSectors;
            }
        }
        return PadMissing(toWrite);
    }

    int CompressedCopy(IDataRunList& runs, uint64_t toWrite) {
        if (m_context.callback && Cancelled(m_context.callback->QueryCancel())) return kRecoverFailed;
        const uint64_t clusterBytes = static_cast<uint64_t>(m_context.sectorsPerCluster) * kSectorSize;
        const uint64_t unitBytes = kCompressionUnitClusters * clusterBytes;
        const std::vector<UnitPiece> pieces = SplitCompressionUnits(runs.Runs(), toWrite / clusterBytes + 1);
        for (size_t i = 0; i < pieces.size() && toWrite > 0; ++i) {
            const UnitPiece& piece = pieces[i];
            const uint64_t pieceBytes = piece.count * clusterBytes;
            int result = kRecoverWritten;
            if (piece.kind == UnitKind::Plain) {
                ReadClusters(piece.start, 0, piece.count * m_context.sectorsPerCluster);
                if (piece.start == DataRun::kMissing) m_unread.push_back({0, piece.count * m_context.sectorsPerCluster});
                const uint64_t bytes = std::min<uint64_t>(pieceBytes, kPieceBytes);
                NoteUnread(static_cast<size_t>(std::min(bytes, toWrite)));
                result = EmitCut(m_buffer.get(), bytes, toWrite);
            } else if (piece.kind == UnitKind::Zero) {
                if (piece.start == DataRun::kMissing) AddMissing(m_offset, std::min(pieceBytes, toWrite));
                result = EmitZeros(pieceBytes, toWrite);
            } else if (piece.start >= 0) {
                // Gather this and the following stored pieces of the unit.
                size_t gathered = 0;
                bool unreadable = false;
                std::vector<uint8_t> unit(kPieceBytes, 0);
                size_t j = i;
                for (; j < pieces.size() && pieces[j].kind == UnitKind::Compressed && pieces[j].start >= 0; ++j) {
                    const uint64_t bytes = pieces[j].count * clusterBytes;
                    if (bytes > kPieceBytes - gathered) break;  // never past one unit's buffer
                    ReadClusters(pieces[j].start, 0, pieces[j].count * m_context.sectorsPerCluster);
                    unreadable = unreadable || !m_unread.empty();
                    std::memcpy(unit.data() + gathered, m_buffer.get(), bytes);
                    gathered += bytes;
                }
                if (j > i) i = j - 1;  // the loop's own step moves past the last gathered piece
                // A unit that cannot be read or expanded whole still takes
                // its place in the file, so later units keep their offsets.
                const uint64_t unitStart = m_offset;
                if (!unreadable) result = ExpandUnit(std::span<const uint8_t>(unit.data(), gathered), toWrite);
                const uint64_t produced = m_offset - unitStart;
                if (result == kRecoverWritten && toWrite > 0 && produced < unitBytes) {
                    AddMissing(m_offset, std::min(unitBytes - produced, toWrite));
                    result = EmitZeros(unitBytes - produced, toWrite);
                }
            }
            if (result != kRecoverWritten) return result;
        }
        return PadMissing(toWrite);
    }

private:
    uint64_t ClusterSector(int64_t cluster, uint64_t sectorOffset) const {
        return m_context.volumeStart + static_cast<uint64_t>(cluster) * m_context.sectorsPerCluster + sectorOffset;
    }

    // One bad sector costs one sector: a failed read is repeated per 64 KiB
    // piece, then per sector. A device may also hold fewer sectors than the
    // volume claims; those past its end are not asked for.
    void ReadSectorsAt(uint64_t first, uint64_t sectors) {
        uint8_t* buffer = m_buffer.get();
        const uint64_t held = first < m_deviceSectors ? std::min(sectors, m_deviceSectors - first) : 0;
        (void)ReadSectorsSalvaging(*m_context.device, buffer, first, held, kPieceSectors, &m_unread,
                                   &m_context.salvageReadsLeft);
        if (held < sectors) {
            std::memset(buffer + held * kSectorSize, 0, (sectors - held) * kSectorSize);
            m_unread.push_back({held, sectors - held});
        }
    }

    // The unread sectors of the buffer, of which `bytes` are about to be
    // written at the current offset.
    void NoteUnread(size_t bytes) {
        for (const SectorRange& r : m_unread) {
            const uint64_t from = r.first * kSectorSize;
            if (from >= bytes) break;
            AddMissing(m_offset + from, std::min<uint64_t>(r.count * kSectorSize, bytes - from));
        }
        m_unread.clear();
    }

    void AddMissing(uint64_t offset, uint64_t length) {
        if (length == 0) return;
        std::vector<MissingBytes>& missing = m_context.missing;
        if (!missing.empty() && missing.back().offset + missing.back().length == offset) {
            missing.back().length += length;
            return;
        }
        missing.push_back({offset, length});
    }

    // Extents that end before the file does: the rest is zeros, and missing.
    int PadMissing(uint64_t toWrite) {
        if (toWrite == 0) return kRecoverWritten;
        AddMissing(m_offset, toWrite);
        return EmitZeros(toWrite, toWrite);
    }

    // One write; progress is still reported per 64 KiB, and a cancel cuts
    // the output back to the pieces reported, as if they had gone one by one.
    int EmitInPieces(const uint8_t* data, size_t bytes) {
        const off_t start = m_context.callback ? ::lseek(m_fd, 0, SEEK_CUR) : 0;
        if (!WriteAll(m_fd, data, bytes)) return kRecoverFailed;
        m_offset += bytes;
        for (size_t done = 0; m_context.callback && done < bytes;) {
            const size_t n = std::min(kPieceBytes, bytes - done);
            done += n;
            if (Cancelled(m_context.callback->BytesDone(n))) {
                if (start >= 0) (void)::ftruncate(m_fd, start + static_cast<off_t>(done));
                return kRecoverCancelled;
            }
        }
        return kRecoverWritten;
    }

    int EmitCut(const uint8_t* data, uint64_t bytes, uint64_t& toWrite) {
        const auto n = static_cast<size_t>(std::min(bytes, toWrite));
        toWrite -= n;
        return Emit(data, n);
    }

    int EmitZeros(uint64_t bytes, uint64_t& toWrite) {
        std::vector<uint8_t> zeros(kPieceBytes, 0);
        while (bytes > 0 && toWrite > 0) {
            const uint64_t n = std::min<uint64_t>(bytes, kPieceBytes);
            if (const int result = EmitCut(zeros.data(), n, toWrite)) return result;
            bytes -= n;
        }
        return kRecoverWritten;
    }

    // A chunk header of 0 ends the unit's data; its caller writes the rest
    // of the unit as zeros (never the raw clusters).
    int ExpandUnit(std::span<const uint8_t> unit, uint64_t& toWrite) {
        int result = kRecoverWritten;
        ExpandLznt1Unit(unit, [&](const uint8_t* data, size_t size) {
            result = EmitCut(data, size, toWrite);
            return result == kRecoverWritten && toWrite > 0;
        });
        return result;
    }

    RecoveryWriterContext& m_context;
    int m_fd;
    uint64_t m_bufferSectors;
    std::unique_ptr<uint8_t[]> m_buffer;  // not cleared: every read says which bytes it filled
    uint64_t m_deviceSectors;
    uint64_t m_offset = 0;               // bytes of data written so far
    uint64_t m_valid = UINT64_MAX;       // the valid data length
    std::vector<SectorRange> m_unread;   // of the last read, relative to the buffer
};

bool HasHoles(const IDataRunList& runs) {
    return std::any_of(runs.Runs().begin(), runs.Runs().end(),
                       [](const DataRun& run) { return run.start == DataRun::kSparse; });
}

// No file stored on a device is larger than the whole device, whatever a
// damaged size field claims. (The whole device, not just what follows the
// volume's start: a volume cut short by the end of an image keeps its sane
// sizes, with zeros for what was cut.) The disk under a window, as the
// window's own size may be the damaged claim.
uint64_t DeviceBytes(const RecoveryWriterContext& context) {
    const uint64_t sectors = BottomDeviceSectors(*context.device);
    return sectors > UINT64_MAX / kSectorSize ? UINT64_MAX : sectors * kSectorSize;
}

// Create-always, never through a symbolic link.
int OpenForWriting(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
}

void SetTimesAndAttributes(const std::string& path, const IFileProperties& props) {
    const int valid = props.GetValidFields();
    timespec times[2];
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_OMIT;
    if ((valid & kValidAccessTime) && props.GetAccessTime()) times[0] = FileTimeToTimespec(props.GetAccessTime());
    if ((valid & kValidModificationTime) && props.GetModificationTime())
        times[1] = FileTimeToTimespec(props.GetModificationTime());
    // Linux keeps no settable creation time; the other two are set.
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        LogInfoA("Set file time CreateFile fail: %d", errno);
    // Hidden is dropped on purpose; read-only becomes a mode without write bits.
    if (props.GetAttributes() & kAttrReadOnly) (void)::chmod(path.c_str(), 0444);
}

}  // namespace

int WriteRecoveredFile(RecoveryWriterContext& context, const CFileNode* node, const std::string& outputPath) {
    if (!node || !context.device) return kRecoverFailed;
    uint64_t start = 0;
    int spc = 0;
    if (!node->GetVolumeLayout(start, spc) || spc <= 0) return kRecoverFailed;
    context.volumeStart = start;
    context.sectorsPerCluster = static_cast<uint32_t>(spc);
    context.missing.clear();
    context.whole = false;
    const IFileProperties* props = node->GetProperties();
    if (!props || props->IsDirectory()) return kRecoverFailed;
    if (context.callback && Cancelled(context.callback->BeginFile(props->GetName()))) return kRecoverCancelled;

    const uint16_t attributes = props->GetAttributes();
    const bool compressed = attributes & kAttrCompressed;
    const bool encrypted = attributes & kAttrEncrypted;
    if (compressed && context.sectorsPerCluster > kMaxCompressedSectorsPerCluster) return kRecoverFailed;

    UniqueFd out(OpenForWriting(outputPath));
    if (!out.Valid()) {
        ::unlink(outputPath.c_str());
        out.Reset(OpenForWriting(outputPath));
        if (!out.Valid()) return kRecoverFailed;
    }

    const uint64_t size = props->GetSize();
    uint64_t toWrite = size;
    bool prefixWritten = false;
    if (encrypted) {
        std::vector<uint8_t> metadata;
        if (ReadFileEfsMetadata(*context.device, *node, context.volumeStart, context.sectorsPerCluster, metadata)) {
            if (!WriteEncryptedPrefix(out.Get(), metadata)) return kRecoverFailed;
            prefixWritten = true;
            toWrite = RoundToSector(size);
        }
    }

    IDataRunList* runs = props->GetDataRunList();
    // A plain file larger than the whole device has a damaged size: write
    // what the device can hold and count the rest as missing,
    // instead of gigabytes of zeros. Files with holes or compression may
    // rightly be larger than the disk.
    uint64_t cutOff = 0;
    if (runs && !compressed && !prefixWritten && !runs->IsResident() && !HasHoles(*runs)) {
        uint64_t cap = DeviceBytes(context);
        // A file found by its contents is one run of the device's sectors:
        // what its header claims past the device's end is not on the disk.
        if (node->GetFileSystemType() == kFsRaw && !runs->Runs().empty() && runs->Runs().front().start >= 0) {
            const uint64_t first = context.volumeStart + static_cast<uint64_t>(runs->Runs().front().start) *
                                                             context.sectorsPerCluster;
            const uint64_t held = context.device->GetSectorCount();
            if (held != 0) cap = first < held ? std::min(cap, (held - first) * kSectorSize) : 0;
        }
        if (toWrite > cap) {
            cutOff = toWrite - cap;
            toWrite = cap;
            LogWarningA("recover file: size %llu is more than its device holds; %llu bytes written",
                        static_cast<unsigned long long>(size), static_cast<unsigned long long>(cap));
        }
    }

    FileCopier copier(context, out.Get(), toWrite);
    int result = kRecoverWritten;
    if (runs && runs->IsResident()) {
        std::vector<uint8_t> data;
        if (!ReadResidentFileData(*context.device, *node, context.volumeStart, context.sectorsPerCluster, data))
            return kRecoverFailed;
        result = copier.Emit(data.data(), data.size());
    } else if (runs && !compressed) {
        result = copier.PlainCopy(*runs, toWrite);
    } else if (runs) {
        copier.SetValidDataLength(runs->GetValidDataLength());
        result = copier.CompressedCopy(*runs, size);
    } else if (size != 0) {
        result = kRecoverFailed;
    }
    out.Reset();
    if (result != kRecoverWritten) return result;
    if (cutOff != 0) {
        if (!context.missing.empty() && context.missing.back().offset + context.missing.back().length == toWrite)
            context.missing.back().length += cutOff;
        else
            context.missing.push_back({toWrite, cutOff});
    }

    if (prefixWritten) (void)ImportEncryptedFile(outputPath, size, context.callback);
    SetTimesAndAttributes(outputPath, *props);
    context.whole = true;
    if (context.callback) {
        if (prefixWritten) (void)context.callback->SubtractBytes(static_cast<uint32_t>(toWrite - size));
        if (Cancelled(context.callback->FilesDone(1))) return kRecoverCancelled;
    }
    return kRecoverWritten;
}

std::string FormatMissingBytes(const std::vector<MissingBytes>& missing) {
    std::string text;
    for (const MissingBytes& m : missing) {
        if (!text.empty()) text += ", ";
        text += std::to_string(m.offset) + "-" + std::to_string(m.offset + m.length - 1);
    }
    return text;
}

}  // namespace korvix
