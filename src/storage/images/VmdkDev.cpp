// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <libbfio.h>
#include <libvmdk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/UniqueFd.h"
#include "storage/images/ImageDevices.h"
#include "storage/images/VmdkSparse.h"

namespace korvix {
namespace {

// Writes the error backtrace into a zeroed 2048-byte buffer, left empty when `error` is null, then
// frees the error and hands the text to LibraryReason.
std::string Reason(libvmdk_error_t*& error) {
    std::array<char, 2048> text{};
    if (error) libvmdk_error_backtrace_sprint(error, text.data(), text.size());
    libvmdk_error_free(&error);
    return LibraryReason(text.data());
}

// Maps libvmdk's disk type to the variant text; an unknown type gives an empty variant.
std::string_view DiskTypeName(int type) {
    switch (type) {
        case LIBVMDK_DISK_TYPE_2GB_EXTENT_FLAT: return "twoGbMaxExtentFlat";
        case LIBVMDK_DISK_TYPE_2GB_EXTENT_SPARSE: return "twoGbMaxExtentSparse";
        case LIBVMDK_DISK_TYPE_MONOLITHIC_FLAT: return "monolithicFlat";
        case LIBVMDK_DISK_TYPE_MONOLITHIC_SPARSE: return "monolithicSparse";
        case LIBVMDK_DISK_TYPE_STREAM_OPTIMIZED: return "streamOptimized";
        case LIBVMDK_DISK_TYPE_VMFS_FLAT: return "vmfs";
        case LIBVMDK_DISK_TYPE_VMFS_SPARSE: return "vmfsSparse";
        case LIBVMDK_DISK_TYPE_VMFS_SPARSE_THIN: return "vmfsThin";
        default: return "";
    }
}

// The handle closes before the pool of extent files it reads through.
struct Handle {
    libvmdk_handle_t* handle = nullptr;
    // Set only by OpenSelfExtent for a self-contained sparse extent. It stays null for a
    // descriptor file, whose extents libvmdk opens by path.
    libbfio_pool_t* pool = nullptr;
    ~Handle() {
        if (handle) {
            libvmdk_handle_close(handle, nullptr);
            libvmdk_handle_free(&handle, nullptr);
        }
        if (pool) libbfio_pool_free(&pool, nullptr);
    }
};

class VmdkReader final : public ImageReader {
public:
    VmdkReader(std::unique_ptr<Handle> handle, uint64_t mediaBytes)
        : ImageReader(mediaBytes, 0), m_handle(std::move(handle)) {}

protected:
    // Returns the library's result unchanged; the error detail is freed without being reported.
    int64_t ReadMedia(uint8_t* buffer, uint64_t offset, size_t size) override {
        libvmdk_error_t* error = nullptr;
        const ssize_t got =
            libvmdk_handle_read_buffer_at_offset(m_handle->handle, buffer, size, static_cast<off64_t>(offset), &error);
        libvmdk_error_free(&error);
        return got;
    }

private:
    std::unique_ptr<Handle> m_handle;
};

// Checks the file as it lies on disk. A failed open or fstat returns the errno text, which Open
// then reports. The read callback succeeds only when pread returns every requested byte.
std::string CheckSparseFile(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0) return std::strerror(errno);
    // A file that does not start with KDMV gets "" from the check, so descriptors and COWD extents
    // reach the library unchecked.
    return CheckVmdkSparseExtent(
        [&](uint64_t offset, void* buffer, size_t size) {
            return ::pread(fd.Get(), buffer, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
        },
        static_cast<uint64_t>(st.st_size));
}

// A sparse extent that carries its own descriptor names itself in it by the
// name it was made under; it is read as this very file, whatever it is
// called now (a copy beside the original must not read the original).
bool OpenSelfExtent(Handle& h, const std::string& path, libvmdk_error_t*& error) {
    int extents = 0;
    // Exactly one extent is required. Otherwise the error is freed and false is returned, and Open
    // reports a descriptor naming other files.
    if (libvmdk_handle_get_number_of_extents(h.handle, &extents, &error) != 1 || extents != 1) {
        libvmdk_error_free(&error);
        return false;
    }
    libbfio_handle_t* file = nullptr;
    libbfio_error_t* bfioError = nullptr;
    int entry = 0;
    // Builds a one-entry pool holding this path, so the library reads the extent through it
    // instead of through the name in the embedded descriptor.
    bool ok = libbfio_file_initialize(&file, &bfioError) == 1 &&
              libbfio_file_set_name(file, path.c_str(), path.size(), &bfioError) == 1 &&
              libbfio_pool_initialize(&h.pool, 0, LIBBFIO_POOL_UNLIMITED_NUMBER_OF_OPEN_HANDLES, &bfioError) == 1 &&
              libbfio_pool_append_handle(h.pool, &entry, file, LIBBFIO_OPEN_READ, &bfioError) == 1;
    // After a successful append, ~Handle frees this file along with the pool.
    if (ok) file = nullptr;  // the pool owns it now
    // Frees the file only when it never entered the pool, such as when pool setup failed; a pool
    // already created is freed by ~Handle.
    if (file) libbfio_handle_free(&file, nullptr);
    libbfio_error_free(&bfioError);
    // The extent data is opened through the pool only when every setup step succeeded.
    return ok && libvmdk_handle_open_extent_data_files_file_io_pool(h.handle, h.pool, &error) == 1;
}

// For example, "disk.vmdk" gives ".", "/disk.vmdk" gives "/" and "/vm/disk.vmdk" gives "/vm".
std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

std::unique_ptr<CVmdkDev> CVmdkDev::Open(const std::string& path, std::string& error) {
    // Runs before libvmdk opens the file, so a cut-short sparse extent is refused with the byte it
    // would need to reach.
    if (std::string why = CheckSparseFile(path); !why.empty()) {
        error = why;
        return nullptr;
    }
    ImageDetails details;
    details.format = ImageFormat::Vmdk;
    details.files = {path};
    auto h = std::make_unique<Handle>();
    libvmdk_error_t* libError = nullptr;
    if (libvmdk_handle_initialize(&h->handle, &libError) != 1 ||
        libvmdk_handle_open(h->handle, path.c_str(), LIBVMDK_OPEN_READ, &libError) != 1) {
        error = Reason(libError);
        return nullptr;
    }
    // If the file cannot be reread, `head` stays zeroed and the file is treated as a descriptor.
    uint8_t head[4] = {};
    {
        UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        (void)(fd.Valid() && ::pread(fd.Get(), head, sizeof head, 0) == sizeof head);
    }
    // The same two magics that FormatFromMagic counts as VMDK extents.
    const bool selfContained = std::memcmp(head, "KDMV", 4) == 0 || std::memcmp(head, "COWD", 4) == 0;
    if (selfContained) {
        if (!OpenSelfExtent(*h, path, libError)) {
            // With no library error set, the failure was the extent count, not the opening itself.
            error = libError ? Reason(libError) : "its descriptor names extents in other files";
            return nullptr;
        }
    } else {
        // A descriptor file: its extents lie beside it.
        const std::string dir = DirectoryOf(path);
        if (libvmdk_handle_set_extent_data_files_path(h->handle, dir.c_str(), dir.size(), &libError) != 1 ||
            libvmdk_handle_open_extent_data_files(h->handle, &libError) != 1) {
            error = Reason(libError);
            return nullptr;
        }
    }
    uint32_t parent = 0;
    // A failed query counts as no parent. Any identifier other than all ones is taken to name a
    // parent, and the disk is refused.
    if (libvmdk_handle_get_parent_content_identifier(h->handle, &parent, &libError) == 1 && parent != 0xffffffffu) {
        error = "a child disk: its unchanged sectors are in a parent image, which korvix does not open";
        return nullptr;
    }
    // Clears whatever the parent query left behind, so the media-size query starts with a null
    // error.
    libvmdk_error_free(&libError);
    size64_t mediaBytes = 0;
    if (libvmdk_handle_get_media_size(h->handle, &mediaBytes, &libError) != 1) {
        error = Reason(libError);
        return nullptr;
    }
    int type = 0;
    // The variant is optional: a failed query leaves it empty and the error is dropped.
    if (libvmdk_handle_get_disk_type(h->handle, &type, &libError) == 1) details.variant = DiskTypeName(type);
    libvmdk_error_free(&libError);
    // The reader owns the handle and its pool, so extent files stay open as long as the device
    // lives.
    auto reader = std::make_unique<VmdkReader>(std::move(h), mediaBytes);
    return std::unique_ptr<CVmdkDev>(new CVmdkDev(std::move(reader), path, std::move(details)));
}

}  // namespace korvix
