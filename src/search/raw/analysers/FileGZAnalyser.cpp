// SPDX-License-Identifier: GPL-3.0-or-later
// gzip: nothing in the header tells the length, so the stream is inflated
// (output thrown away) up to its end; the member ends with its checked CRC
// and length. Further members that follow directly belong to the file.
#include <zlib.h>

#include <algorithm>
#include <array>

#include "search/raw/Analysers.h"
#include "search/raw/RawFileReader.h"
#include "search/raw/RawSignature.h"

namespace korvix {
namespace {

/// The work of inflating is in its output, which deflate lets reach about
/// 1000 times the input on runs of one byte: past 64 times the input plus
/// 1 GiB the end is not looked for and the file gets the maximal size, as
/// when nothing told its length.
constexpr uint64_t kMaxRatio = 64;
constexpr uint64_t kOutputAllowance = 1u << 30;
constexpr int kMaxMembers = 64;

class FileGZAnalyser final : public IRawFileAnalyser {
public:
    explicit FileGZAnalyser(uint64_t maxFileSize) : IRawFileAnalyser(28, maxFileSize) {}

    bool Match(ByteSpan s, CRawFileInfo& file) override {
        if (!IsMemberStart(s)) return false;
        file.fileType = 28;
        return true;
    }
    bool ComputeSize(CRawFileInfo& file, IStorageDev& device) override {
        RawFileReader& reader = RawFileReader::Shared();
        reader.Open(device, file.startSector);
        uint64_t end = 0;
        for (int member = 0; member < kMaxMembers; ++member) {
            const ByteSpan head = reader.Read(end, 4);
            if (head.empty() || !IsMemberStart(head)) break;
            bool cut = false, tooLong = false;
            const uint64_t memberEnd = MemberEnd(reader, end, cut, tooLong);
            if (tooLong) {
                end = MaxFileSize();
                break;
            }
            if (memberEnd == 0) break;
            end = memberEnd;
            // A stream that runs into the device's end or the maximum keeps what there is.
            if (cut) break;
        }
        file.size = std::min(end, MaxFileSize());
        return true;
    }
    [[nodiscard]] FirstByteSet FirstBytes() const override { return FirstBytesOf({0x1F}); }

private:
    /// The magic, deflate, and no reserved flag bits.
    static bool IsMemberStart(ByteSpan s) {
        return s.size() >= 4 && s[0] == 0x1F && s[1] == 0x8B && s[2] == 0x08 && (s[3] & 0xE0) == 0;
    }

    /// The end of the member at `from`, or 0 when it is not a sound gzip
    /// member. `cut` when the data ran out (device end or maximum size)
    /// before the member ended: then the end reached. `tooLong` when the
    /// output outgrew its allowance.
    uint64_t MemberEnd(RawFileReader& reader, uint64_t from, bool& cut, bool& tooLong) const {
        z_stream z{};
        if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) return 0;
        std::array<uint8_t, 32768> sink;
        uint64_t position = from, output = 0;
        int status = Z_OK;
        while (status == Z_OK || status == Z_BUF_ERROR) {
            if (position >= MaxFileSize()) {
                cut = true;
                break;
            }
            const ByteSpan run = reader.ReadRun(position);
            if (run.empty()) {
                cut = true;
                break;
            }
            const size_t n = static_cast<size_t>(std::min<uint64_t>(run.size(), MaxFileSize() - position));
            z.next_in = const_cast<Bytef*>(run.data());
            z.avail_in = static_cast<uInt>(std::min<size_t>(n, 1u << 20));
            const uInt given = z.avail_in;
            do {
                z.next_out = sink.data();
                z.avail_out = static_cast<uInt>(sink.size());
                status = inflate(&z, Z_NO_FLUSH);
                output += sink.size() - z.avail_out;
            } while (status == Z_OK && z.avail_in != 0 && z.avail_out == 0 &&
                     output <= (position - from + given) * kMaxRatio + kOutputAllowance);
            position += given - z.avail_in;
            if (output > (position - from) * kMaxRatio + kOutputAllowance) {
                tooLong = true;
                break;
            }
            if (status == Z_BUF_ERROR && z.avail_in == given) status = Z_DATA_ERROR;  // no progress
        }
        inflateEnd(&z);
        if (status == Z_STREAM_END) return position;
        return cut && position > from ? position : 0;
    }
};

}  // namespace

AnalyserPtr MakeFileGZAnalyser(uint64_t maxFileSize) { return std::make_unique<FileGZAnalyser>(maxFileSize); }

}  // namespace korvix
