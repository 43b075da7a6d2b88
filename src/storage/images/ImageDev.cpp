// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/images/ImageDev.h"

#include <algorithm>
#include <cstring>

#include "storage/images/ImageDevices.h"

namespace korvix {

int64_t ImageReader::ReadAt(void* buffer, uint64_t offset, size_t size) {
    // A read starting at or past the end, or of 0 bytes, returns 0 rather than -1.
    if (offset >= m_mediaBytes || size == 0) return 0;
    // Clamped to the media's end: 1000 bytes of media, offset 900 and size 512 give 100 bytes
    // wanted.
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(size, m_mediaBytes - offset));
    // The lock is held across the whole library call, so one reader serves one read at a time.
    std::lock_guard guard(m_lock);
    const int64_t got = ReadMedia(static_cast<uint8_t*>(buffer), offset, wanted);
    // The reader's answer is capped at what was asked of it.
    return got <= 0 ? -1 : std::min<int64_t>(got, static_cast<int64_t>(wanted));
}

bool ImageReader::QueryGeometry(DiskGeometry& out) {
    out = {};
    // Every other field stays zero; only the media type and the sector size are set.
    out.MediaType = kMediaFixed;
    out.BytesPerSector = static_cast<uint32_t>(kSectorSize);
    return true;
}

bool ImageReader::QueryLength(uint64_t& bytes) {
    bytes = m_mediaBytes;
    return true;
}

// There is no SCSI target behind an image, so this read always fails.
bool ImageReader::ReadCapacity10(int /*targetId*/, uint8_t /*data*/[8]) { return false; }

bool ImageReader::QueryIdentity(RawDiskIdentity& out) {
    out = {};
    out.BusType = kBusFileBacked;
    // The product is the bare file name that CImageDev sets, empty until then.
    out.Product = m_fileName;
    return true;
}

bool ImageReader::QuerySectorSizes(uint32_t& logical, uint32_t& physical) {
    if (m_headerSectorSize != 4096) return false;
    logical = physical = m_headerSectorSize;
    return true;
}

std::string LibraryReason(const char* backtrace) {
    std::string_view text = backtrace ? backtrace : "";
    // Only the first line of the backtrace is used.
    text = text.substr(0, text.find('\n'));
    // "libvmdk_handle_open: unable to …": the function name says nothing to a user.
    const size_t colon = text.find(": ");
    // The prefix is dropped only when no space comes before ": ", so a bare function name goes and
    // a sentence keeps its text: "libvmdk_handle_open: unable to open file." becomes "unable to
    // open file".
    if (colon != std::string_view::npos && text.substr(0, colon).find(' ') == std::string_view::npos)
        text.remove_prefix(colon + 2);
    while (!text.empty() && (text.back() == '.' || text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
    // Trailing dots, spaces and carriage returns are trimmed; nothing left gives "unknown error".
    return text.empty() ? std::string("unknown error") : std::string(text);
}

std::unique_ptr<CDiskDev> OpenDiskOrImage(const std::string& path, std::string& error) {
    const ImageFormat format = DetectImageFormat(path);
    // A raw file or block device is returned without checking that it opened.
    if (format == ImageFormat::Raw) return std::make_unique<CDiskDev>(path);
    const std::string name(ImageFormatName(format));
    // Logical-evidence images are refused before the build is asked about their library.
    if (format == ImageFormat::EwfLogical) {
        error = "an L01 image holds files (logical evidence), not a disk";
        return nullptr;
    }
    if (!ImageFormatCompiledIn(format)) {
        error = name + " image, which this build of korvix does not read (see korvix --version)";
        return nullptr;
    }
    std::string why;
    std::unique_ptr<CDiskDev> device;
    switch (format) {
        case ImageFormat::SplitRaw: device = CSplitRawDev::Open(path, why); break;
#ifdef KORVIX_HAVE_LIBEWF
        case ImageFormat::Ewf: device = CEwfDev::Open(path, why); break;
#endif
#ifdef KORVIX_HAVE_LIBVMDK
        case ImageFormat::Vmdk: device = CVmdkDev::Open(path, why); break;
#endif
#ifdef KORVIX_HAVE_LIBVHDI
        case ImageFormat::Vhd:
        case ImageFormat::Vhdx: device = CVhdiDev::Open(path, why); break;
#endif
#ifdef KORVIX_HAVE_LIBQCOW
        case ImageFormat::Qcow: device = CQcowDev::Open(path, why); break;
#endif
        // Also reached by any format whose case is not compiled into this build.
        default: why = "not supported"; break;
    }
    // The format name is added to every reason, and error is left untouched when a device opened.
    if (!device) error = name + " image: " + why;
    return device;
}

}  // namespace korvix
