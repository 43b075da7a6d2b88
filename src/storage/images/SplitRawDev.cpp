// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/UniqueFd.h"
#include "storage/images/ImageDevices.h"

namespace korvix {
namespace {

// The pieces laid end to end. One piece is open at a time (an image may come
// in thousands of pieces, more than a process may hold open); reads mostly
// run forward, so it is usually the one needed next.
class SplitRawReader final : public ImageReader {
public:
    struct Piece {
        std::string path;
        uint64_t start = 0;
        uint64_t bytes = 0;
    };
    SplitRawReader(std::vector<Piece> pieces, uint64_t total) : ImageReader(total, 0), m_pieces(std::move(pieces)) {}

protected:
    int64_t ReadMedia(uint8_t* buffer, uint64_t offset, size_t size) override {
        // The first piece that ends after `offset`.
        auto it = std::upper_bound(m_pieces.begin(), m_pieces.end(), offset,
                                   [](uint64_t off, const Piece& p) { return off < p.start + p.bytes; });
        size_t done = 0;
        for (; it != m_pieces.end() && done < size; ++it) {
            const uint64_t at = offset + done - it->start;
            const size_t want = static_cast<size_t>(std::min<uint64_t>(size - done, it->bytes - at));
            const int fd = OpenPiece(static_cast<size_t>(it - m_pieces.begin()));
            size_t got = 0;
            while (fd >= 0 && got < want) {
                const ssize_t n = ::pread(fd, buffer + done + got, want - got, static_cast<off_t>(at + got));
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;  // an error, or a piece shorter than it was at open
                got += static_cast<size_t>(n);
            }
            done += got;
            if (got != want) break;
        }
        return done == 0 ? -1 : static_cast<int64_t>(done);
    }

private:
    int OpenPiece(size_t index) {
        if (index != m_openIndex || !m_open.Valid()) {
            m_open.Reset(::open(m_pieces[index].path.c_str(), O_RDONLY | O_CLOEXEC));
            m_openIndex = index;
        }
        return m_open.Get();
    }

    std::vector<Piece> m_pieces;
    UniqueFd m_open;
    size_t m_openIndex = 0;
};

}  // namespace

std::unique_ptr<CSplitRawDev> CSplitRawDev::Open(const std::string& firstPiece, std::string& error) {
    ImageDetails details;
    details.format = ImageFormat::SplitRaw;
    details.files = SplitRawPieces(firstPiece);
    if (const std::string missing = MissingSplitPiece(details.files); !missing.empty()) {
        error = "the piece " + missing + " is missing";
        return nullptr;
    }
    std::vector<SplitRawReader::Piece> pieces;
    uint64_t total = 0;
    for (size_t i = 0; i < details.files.size(); ++i) {
        const std::string& name = details.files[i];
        struct stat st {};
        UniqueFd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0) {
            error = "cannot open the piece " + name + ": " + std::strerror(errno);
            return nullptr;
        }
        // Only the last piece may be short or empty; an empty one before it
        // means the pieces are not what the splitting wrote.
        if (st.st_size == 0 && i + 1 != details.files.size()) {
            error = "the piece " + name + " is empty";
            return nullptr;
        }
        pieces.push_back({name, total, static_cast<uint64_t>(st.st_size)});
        total += static_cast<uint64_t>(st.st_size);
    }
    details.variant = std::to_string(details.files.size()) + " pieces";
    auto reader = std::make_unique<SplitRawReader>(std::move(pieces), total);
    return std::unique_ptr<CSplitRawDev>(new CSplitRawDev(std::move(reader), firstPiece, std::move(details)));
}

}  // namespace korvix
