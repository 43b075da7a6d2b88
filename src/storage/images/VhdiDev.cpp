// SPDX-License-Identifier: GPL-3.0-or-later
#include <libvhdi.h>

#include <array>

#include "storage/images/ImageDevices.h"

namespace korvix {
namespace {

// The libvhdi disk type value that Open refuses as a differencing disk.
constexpr uint32_t kDiskTypeDifferential = 4;

// Writes the error backtrace into a zeroed 2048-byte buffer, left empty when `error` is null, then
// frees the error and passes the text to LibraryReason.
std::string Reason(libvhdi_error_t*& error) {
    std::array<char, 2048> text{};
    if (error) libvhdi_error_backtrace_sprint(error, text.data(), text.size());
    libvhdi_error_free(&error);
    return LibraryReason(text.data());
}

// Closes and then frees a set file on destruction, so any early return from Open releases what was
// opened.
struct Handle {
    libvhdi_file_t* file = nullptr;
    ~Handle() {
        if (!file) return;
        libvhdi_file_close(file, nullptr);
        libvhdi_file_free(&file, nullptr);
    }
};

class VhdiReader final : public ImageReader {
public:
    VhdiReader(std::unique_ptr<Handle> handle, uint64_t mediaBytes, uint32_t sectorSize)
        : ImageReader(mediaBytes, sectorSize), m_handle(std::move(handle)) {}

protected:
    // Returns the library's result unchanged; the error detail is freed without being reported.
    int64_t ReadMedia(uint8_t* buffer, uint64_t offset, size_t size) override {
        libvhdi_error_t* error = nullptr;
        const ssize_t got =
            libvhdi_file_read_buffer_at_offset(m_handle->file, buffer, size, static_cast<off64_t>(offset), &error);
        libvhdi_error_free(&error);
        return got;
    }

private:
    std::unique_ptr<Handle> m_handle;
};

}  // namespace

// Any failing open or query step returns its reason at once. The file type chooses between Vhd and
// Vhdx, so one device class serves both formats.
std::unique_ptr<CVhdiDev> CVhdiDev::Open(const std::string& path, std::string& error) {
    auto h = std::make_unique<Handle>();
    libvhdi_error_t* libError = nullptr;
    if (libvhdi_file_initialize(&h->file, &libError) != 1 ||
        libvhdi_file_open(h->file, path.c_str(), LIBVHDI_OPEN_READ, &libError) != 1) {
        error = Reason(libError);
        return nullptr;
    }
    ImageDetails details;
    details.files = {path};
    int fileType = 0;
    uint32_t diskType = 0;
    size64_t mediaBytes = 0;
    uint32_t sectorSize = 0;
    // The sector size is read for both formats but used only for VHDX.
    if (libvhdi_file_get_file_type(h->file, &fileType, &libError) != 1 ||
        libvhdi_file_get_disk_type(h->file, &diskType, &libError) != 1 ||
        libvhdi_file_get_media_size(h->file, &mediaBytes, &libError) != 1 ||
        libvhdi_file_get_bytes_per_sector(h->file, &sectorSize, &libError) != 1) {
        error = Reason(libError);
        return nullptr;
    }
    details.format = fileType == LIBVHDI_FILE_TYPE_VHDX ? ImageFormat::Vhdx : ImageFormat::Vhd;
    if (diskType == kDiskTypeDifferential) {
        error = "a differencing disk: its unchanged sectors are in a parent image, which korvix does not open";
        return nullptr;
    }
    // A disk type other than fixed or dynamic leaves the variant empty.
    details.variant = diskType == LIBVHDI_DISK_TYPE_FIXED ? "fixed" : diskType == LIBVHDI_DISK_TYPE_DYNAMIC ? "dynamic" : "";
    // Only VHDX records the disk's logical sector size; VHD knows 512 alone.
    if (details.format == ImageFormat::Vhdx) details.headerSectorSize = sectorSize;
    // For VHD, the reader gets headerSectorSize as ImageDetails leaves it, not the library's
    // value.
    auto reader = std::make_unique<VhdiReader>(std::move(h), mediaBytes, details.headerSectorSize);
    return std::unique_ptr<CVhdiDev>(new CVhdiDev(std::move(reader), path, std::move(details)));
}

}  // namespace korvix
