// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <libqcow.h>
#include <unistd.h>

#include <array>

#include "platform/ByteReader.h"
#include "platform/UniqueFd.h"

#include "storage/images/ImageDevices.h"

namespace korvix {
namespace {

// Writes the library's error backtrace into a 2048-byte buffer, which stays zeroed when `error` is
// null, and frees the error before passing the text to LibraryReason.
std::string Reason(libqcow_error_t*& error) {
    std::array<char, 2048> text{};
    if (error) libqcow_error_backtrace_sprint(error, text.data(), text.size());
    libqcow_error_free(&error);
    return LibraryReason(text.data());
}

// Owns the libqcow file. On destruction a set pointer is closed and then freed, so each early
// return in Open releases it.
struct Handle {
    libqcow_file_t* file = nullptr;
    ~Handle() {
        if (!file) return;
        libqcow_file_close(file, nullptr);
        libqcow_file_free(&file, nullptr);
    }
};

class QcowReader final : public ImageReader {
public:
    QcowReader(std::unique_ptr<Handle> handle, uint64_t mediaBytes)
        : ImageReader(mediaBytes, 0), m_handle(std::move(handle)) {}

protected:
    // Returns the library's byte count unchanged; the error detail is freed without being
    // reported.
    int64_t ReadMedia(uint8_t* buffer, uint64_t offset, size_t size) override {
        libqcow_error_t* error = nullptr;
        const ssize_t got =
            libqcow_file_read_buffer_at_offset(m_handle->file, buffer, size, static_cast<off64_t>(offset), &error);
        libqcow_error_free(&error);
        return got;
    }

private:
    std::unique_ptr<Handle> m_handle;
};

// The backing file's name offset from the header (0 for none): an overlay's
// unchanged clusters are in its backing image.
uint64_t BackingFileOffset(const std::string& path) {
    // The first 16 header bytes, read straight from the file, apart from the library.
    std::array<uint8_t, 16> header{};
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // A file that cannot be opened, or is shorter than 16 bytes, reads as having no backing file.
    if (!fd.Valid() || ::pread(fd.Get(), header.data(), header.size(), 0) != static_cast<ssize_t>(header.size()))
        return 0;
    // The big-endian 64-bit value at byte 8 of the header.
    return LoadU64BE(ByteSpan(header.data(), header.size()), 8);
}

}  // namespace

// Steps run in order: initialize and open, then read version, encryption and media size, then
// apply the refusals. On any failure `h` is destroyed on return, which closes the file.
std::unique_ptr<CQcowDev> CQcowDev::Open(const std::string& path, std::string& error) {
    auto h = std::make_unique<Handle>();
    libqcow_error_t* libError = nullptr;
    if (libqcow_file_initialize(&h->file, &libError) != 1 ||
        libqcow_file_open(h->file, path.c_str(), LIBQCOW_OPEN_READ, &libError) != 1) {
        error = Reason(libError);
        return nullptr;
    }
    uint32_t version = 0;
    uint32_t encryption = 0;
    size64_t mediaBytes = 0;
    if (libqcow_file_get_format_version(h->file, &version, &libError) != 1 ||
        libqcow_file_get_encryption_method(h->file, &encryption, &libError) != 1 ||
        libqcow_file_get_media_size(h->file, &mediaBytes, &libError) != 1) {
        error = Reason(libError);
        return nullptr;
    }
    // Any encryption method other than none is refused before the backing-file check.
    if (encryption != LIBQCOW_ENCRYPTION_METHOD_NONE) {
        error = "encrypted: korvix reads no encrypted QCOW images";
        return nullptr;
    }
    // Checked only after libqcow accepted the file, so the library's own reason comes first for a
    // damaged image.
    if (BackingFileOffset(path) != 0) {
        error = "an overlay: its unchanged clusters are in a backing image, which korvix does not open";
        return nullptr;
    }
    ImageDetails details;
    details.format = ImageFormat::Qcow;
    details.files = {path};
    details.variant = "version " + std::to_string(version);
    // The reader takes the handle, so the file stays open as long as the device lives.
    auto reader = std::make_unique<QcowReader>(std::move(h), mediaBytes);
    return std::unique_ptr<CQcowDev>(new CQcowDev(std::move(reader), path, std::move(details)));
}

}  // namespace korvix
