// SPDX-License-Identifier: GPL-3.0-or-later
// A disk image in a container format (E01, VMDK, VHD/VHDX, QCOW, split raw)
// read like a disk: a CDiskDev whose reads go through the format's library.
// Read-only; sparse areas read as zeros; the size and, when the header keeps
// one, the sector size come from the image's own header. A part of the image
// that the library cannot give back (a chunk whose checksum fails, data
// past a truncated end) is a failed read of those sectors, never stale bytes.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/DiskHandle.h"
#include "storage/DiskDev.h"
#include "storage/images/ImageFormat.h"

namespace korvix {

/// What an image says of itself, for `korvix info`.
struct ImageDetails {
    ImageFormat format = ImageFormat::Raw;
    std::string variant;             ///< "EnCase 6", "monolithicSparse", "dynamic", "version 3"…
    std::vector<std::string> files;  ///< the files read: segments, pieces, extents
    /// E01 case metadata as stored (case_number, examiner_name, …), valid UTF-8.
    std::vector<std::pair<std::string, std::string>> caseInfo;
    /// Hashes stored in the image ("md5", "sha1"), lowercase hex.
    std::vector<std::pair<std::string, std::string>> hashes;
    uint32_t headerSectorSize = 0;  ///< bytes per sector the header records; 0 for none
};

/// The library side of an image: reads at byte offsets of the media.
/// Calls into a library are serialized (the libraries keep a read position
/// and chunk caches that are not safe to share between threads).
class ImageReader : public IDiskHandle {
public:
    ImageReader(uint64_t mediaBytes, uint32_t headerSectorSize)
        : m_mediaBytes(mediaBytes), m_headerSectorSize(headerSectorSize) {}

    [[nodiscard]] bool IsOpen() const override { return true; }
    /// Up to the media's end; -1 when nothing from `offset` on could be read,
    /// else the bytes before the first that could not (see ReadMedia).
    [[nodiscard]] int64_t ReadAt(void* buffer, uint64_t offset, size_t size) final;
    /// No geometry: the media size alone is the disk size.
    [[nodiscard]] bool QueryGeometry(DiskGeometry& out) override;
    [[nodiscard]] bool QueryLength(uint64_t& bytes) override;
    [[nodiscard]] bool ReadCapacity10(int targetId, uint8_t data[8]) override;
    /// Like a raw image file's: a file-backed disk named by the file.
    [[nodiscard]] bool QueryIdentity(RawDiskIdentity& out) override;
    void SetFileName(std::string name) { m_fileName = std::move(name); }
    /// The header's sector size when it is 4096: 512 is what every imaging
    /// tool writes for a source it cannot ask, so it tells nothing and the
    /// partition table decides instead.
    [[nodiscard]] bool QuerySectorSizes(uint32_t& logical, uint32_t& physical) override;

protected:
    /// Reads [offset, offset + size), wholly inside the media: the number of
    /// leading bytes that are good (the rest is ignored), or -1.
    [[nodiscard]] virtual int64_t ReadMedia(uint8_t* buffer, uint64_t offset, size_t size) = 0;

private:
    std::mutex m_lock;
    uint64_t m_mediaBytes;
    uint32_t m_headerSectorSize;
    std::string m_fileName;
};

class CImageDev : public CDiskDev {
public:
    [[nodiscard]] const ImageDetails& Details() const { return m_details; }

protected:
    CImageDev(std::unique_ptr<ImageReader> reader, const std::string& path, ImageDetails details)
        : CDiskDev(Named(std::move(reader), path), path), m_details(std::move(details)) {}

private:
    static std::unique_ptr<ImageReader> Named(std::unique_ptr<ImageReader> reader, const std::string& path) {
        reader->SetFileName(path.substr(path.find_last_of('/') + 1));
        return reader;
    }

    ImageDetails m_details;
};

/// Opens `path` as its content shows: a CImageDev for a container format,
/// else a plain CDiskDev (a raw image or a block device; check its IsOpen).
/// Null with `error` set to one line naming the reason ("E01 image: segment
/// 3 (disk.E03) is missing") when the image is of a known format but cannot
/// be read, or when this build lacks the format's library.
[[nodiscard]] std::unique_ptr<CDiskDev> OpenDiskOrImage(const std::string& path, std::string& error);

/// The short reason of a libyal-style error backtrace: its innermost line
/// without the function name ("unable to read descriptor data").
[[nodiscard]] std::string LibraryReason(const char* backtrace);

}  // namespace korvix
