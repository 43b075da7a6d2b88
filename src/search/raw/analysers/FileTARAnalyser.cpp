// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX tar archive: 512-byte headers, each followed by its data.
#include <algorithm>

#include "search/raw/Analysers.h"
#include "search/raw/RawFileReader.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

class FileTARAnalyser final : public IRawFileAnalyser {
public:
    explicit FileTARAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(58, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        if (!HasText(s, 257, "ustar")) return false;
        file.fileType = 58;
        return true;
    }
    /// Headers, each followed by its data, up to the end-of-archive block;
    /// then the zero blocks that fill the archive's last record (tar writes
    /// whole records of 20 blocks).
    bool ComputeSize(CRawFileInfo& file, IStorageDev& device) override {
        RawFileReader& reader = RawFileReader::Shared();
        reader.Open(device, file.startSector);
        // The headers of an archive's later members are its own, not archives
        // of their own. Files are sized in the order of their start sectors.
        if (m_device != &device && !m_restored) m_coveredFrom = m_coveredUntil = 0;
        m_device = &device;
        m_restored = false;
        if (file.startSector > m_coveredFrom && file.startSector < m_coveredUntil) return true;
        uint64_t position = 0;
        bool ended = false;
        while (position <= MaxFileSize()) {
            const ByteSpan h = reader.Read(position, kSectorSize);
            if (h.empty()) break;
            if (IsZeroBlock(h)) {
                ended = true;
                break;
            }
            if (!HasText(h, 257, "ustar") || !ChecksumHolds(h)) break;
            const uint64_t size = OctalSize(h.subspan(124, 12));
            position += kSectorSize;
            if (size > MaxFileSize()) break;
            position += (size + kSectorSize - 1) / kSectorSize * kSectorSize;
        }
        if (ended) {
            // The end-of-archive blocks, then the rest of the record while it is zeros.
            uint64_t end = position;
            const uint64_t recordEnd = (position + 2 * kSectorSize + kRecordSize - 1) / kRecordSize * kRecordSize;
            while (end < recordEnd) {
                const ByteSpan z = reader.Read(end, kSectorSize);
                if (z.empty() || !IsZeroBlock(z)) break;
                end += kSectorSize;
            }
            position = end >= position + 2 * kSectorSize ? end : position + 2 * kSectorSize;
        }
        file.size = std::min(position, MaxFileSize());
        const uint64_t endSector = file.startSector + (file.size + kSectorSize - 1) / kSectorSize;
        if (endSector > m_coveredUntil) {
            m_coveredFrom = file.startSector;
            m_coveredUntil = endSector;
        }
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return AnyFirstByte(); }

    void SaveState(StateWriter& out) const override {
        out.Var(m_coveredFrom);
        out.Var(m_coveredUntil);
    }
    bool LoadState(StateReader& in) override {
        const uint64_t from = in.Var(), until = in.Var();
        if (from > until) in.Fail();
        if (!in.Ok()) return false;
        // A continued scan sizes its files through a device of its own.
        m_coveredFrom = from;
        m_coveredUntil = until;
        m_restored = true;
        return true;
    }

private:
    const IStorageDev* m_device = nullptr;  // of the archive below
    uint64_t m_coveredFrom = 0;             // first sector of the furthest-reaching archive sized
    uint64_t m_coveredUntil = 0;            // and the sector after it
    bool m_restored = false;  // the coverage came from a state file: keep it for the next device

    static constexpr uint64_t kRecordSize = 20 * kSectorSize;

    static bool IsZeroBlock(ByteSpan b) {
        return std::all_of(b.begin(), b.end(), [](uint8_t c) { return c == 0; });
    }
    /// The header's checksum: the sum of its bytes with the checksum field as
    /// spaces (some old writers summed them as signed bytes).
    static bool ChecksumHolds(ByteSpan h) {
        int64_t sum = 0, signedSum = 0;
        for (size_t i = 0; i < kSectorSize; ++i) {
            const uint8_t c = (i >= 148 && i < 156) ? uint8_t{' '} : h[i];
            sum += c;
            signedSum += static_cast<int8_t>(c);
        }
        const uint64_t field = OctalSize(h.subspan(148, 8));
        return field == static_cast<uint64_t>(sum) || field == static_cast<uint64_t>(signedSum);
    }
    static uint64_t OctalSize(ByteSpan field) {
        uint64_t value = 0;
        size_t i = 0;
        while (i < field.size() && field[i] == ' ') ++i;
        for (; i < field.size() && field[i] >= '0' && field[i] <= '7'; ++i) {
            if (value > (UINT64_MAX >> 3)) return UINT64_MAX;
            value = value * 8 + (field[i] - '0');
        }
        return value;
    }
};

}  // namespace

AnalyserPtr MakeFileTARAnalyser(uint64_t maxFileSize) { return std::make_unique<FileTARAnalyser>(maxFileSize); }

}  // namespace korvix
