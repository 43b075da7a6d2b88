// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/PosixDiskHandle.h"
#include "storage/images/ImageDevices.h"

namespace korvix {
namespace {

// The pieces laid end to end; each read goes to the pieces it spans.
class SplitRawReader final : public ImageReader {
public:
    struct Piece {
        std::unique_ptr<PosixDiskHandle> file;
        uint64_t start = 0;
        uint64_t bytes = 0;
    };
    SplitRawReader(std::vector<Piece> pieces, uint64_t total)
        : ImageReader(total, 0), m_pieces(std::move(pieces)) {}

protected:
    int64_t ReadMedia(uint8_t* buffer, uint64_t offset, size_t size) override {
        // The first piece that ends after `offset`.
        auto it = std::upper_bound(m_pieces.begin(), m_pieces.end(), offset,
                                   [](uint64_t off, const Piece& p) { return off < p.start + p.bytes; });
        size_t done = 0;
        for (; it != m_pieces.end() && done < size; ++it) {
            const uint64_t at = offset + done - it->start;
            const size_t want = static_cast<size_t>(std::min<uint64_t>(size - done, it->bytes - at));
            const int64_t got = it->file->ReadAt(buffer + done, at, want);
            if (got > 0) done += static_cast<size_t>(got);
            if (got != static_cast<int64_t>(want)) break;  // an error, or a piece shorter than it was
        }
        return done == 0 ? -1 : static_cast<int64_t>(done);
    }

private:
    std::vector<Piece> m_pieces;
};

}  // namespace

std::unique_ptr<CSplitRawDev> CSplitRawDev::Open(const std::string& firstPiece, std::string& error) {
    ImageDetails details;
    details.format = ImageFormat::SplitRaw;
    details.files = SplitRawPieces(firstPiece);
    std::vector<SplitRawReader::Piece> pieces;
    uint64_t total = 0;
    for (const std::string& name : details.files) {
        auto file = std::make_unique<PosixDiskHandle>(name);
        uint64_t bytes = 0;
        if (!file->IsOpen() || !file->QueryLength(bytes)) {
            error = "cannot open the piece " + name + ": " + std::strerror(file->OpenError() ? file->OpenError() : EIO);
            return nullptr;
        }
        // Only the last piece may be short or empty; an empty one before it
        // means the pieces are not what the splitting wrote.
        if (bytes == 0 && &name != &details.files.back()) {
            error = "the piece " + name + " is empty";
            return nullptr;
        }
        pieces.push_back({std::move(file), total, bytes});
        total += bytes;
    }
    details.variant = std::to_string(details.files.size()) + " pieces";
    auto reader = std::make_unique<SplitRawReader>(std::move(pieces), total);
    return std::unique_ptr<CSplitRawDev>(new CSplitRawDev(std::move(reader), firstPiece, std::move(details)));
}

}  // namespace korvix
