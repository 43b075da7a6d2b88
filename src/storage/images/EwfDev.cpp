// SPDX-License-Identifier: GPL-3.0-or-later
#include <libewf.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/Utf.h"
#include "storage/images/EwfSegments.h"
#include "storage/images/ImageDevices.h"

namespace korvix {
namespace {

// Turns a libewf error into one short line and frees it; with no error the backtrace text stays
// empty and LibraryReason gives its fallback.
std::string Reason(libewf_error_t*& error) {
    std::array<char, 2048> text{};
    if (error) libewf_error_backtrace_sprint(error, text.data(), text.size());
    libewf_error_free(&error);
    return LibraryReason(text.data());
}

// Text from the image as valid UTF-8 (it ends up in JSON and on terminals).
std::string CleanText(const uint8_t* bytes) {
    // The bytes must end in a NUL, because they are read as a C string.
    return Utf16ToUtf8(Utf8ToUtf16(reinterpret_cast<const char*>(bytes)));
}

// An unlisted format gives "", which leaves the variant empty.
std::string_view FormatName(uint8_t format) {
    switch (format) {
        case LIBEWF_FORMAT_ENCASE1: return "EnCase 1";
        case LIBEWF_FORMAT_ENCASE2: return "EnCase 2";
        case LIBEWF_FORMAT_ENCASE3: return "EnCase 3";
        case LIBEWF_FORMAT_ENCASE4: return "EnCase 4";
        case LIBEWF_FORMAT_ENCASE5: return "EnCase 5";
        case LIBEWF_FORMAT_ENCASE6: return "EnCase 6";
        case LIBEWF_FORMAT_ENCASE7: return "EnCase 7";
        case LIBEWF_FORMAT_SMART: return "SMART";
        case LIBEWF_FORMAT_FTK_IMAGER: return "FTK Imager";
        case LIBEWF_FORMAT_LINEN5: return "linen 5";
        case LIBEWF_FORMAT_LINEN6: return "linen 6";
        case LIBEWF_FORMAT_LINEN7: return "linen 7";
        case LIBEWF_FORMAT_EWF: return "EWF";
        case LIBEWF_FORMAT_EWFX: return "EWFX";
        default: return "";
    }
}

// Owns the libewf handle; destruction closes and then frees it, and does nothing while the pointer
// is still null.
struct Handle {
    libewf_handle_t* handle = nullptr;
    ~Handle() {
        if (!handle) return;
        libewf_handle_close(handle, nullptr);
        libewf_handle_free(&handle, nullptr);
    }
};

// A byte range whose chunk failed its checksum (or could not be decompressed).
struct BadRange {
    uint64_t start = 0;
    uint64_t end = 0;
};

// Holds the handle and the byte ranges of damaged chunks met so far, which ReadMedia uses to cut
// each read short.
class EwfReader final : public ImageReader {
public:
    EwfReader(std::unique_ptr<Handle> handle, uint64_t mediaBytes, uint32_t bytesPerSector)
        : ImageReader(mediaBytes, bytesPerSector), m_handle(std::move(handle)), m_bytesPerSector(bytesPerSector) {}

protected:
    int64_t ReadMedia(uint8_t* buffer, uint64_t offset, size_t size) override {
        libewf_error_t* error = nullptr;
        const ssize_t got = libewf_handle_read_random(m_handle->handle, buffer, size, static_cast<off64_t>(offset), &error);
        libewf_error_free(&error);
        // Zero or negative from libewf counts as nothing read.
        if (got <= 0) return -1;
        // Collected before the check below, so a chunk that failed during this very read already
        // limits it.
        NoteChecksumErrors();
        // libewf hands back a damaged chunk's bytes as they are; they count
        // as unread, so only what precedes the first damaged range is good.
        uint64_t good = static_cast<uint64_t>(got);
        // Each overlapping bad range lowers the good length to the bytes before it: reading from
        // offset 0 with a bad range from 40000 leaves 40000 good bytes, and a bad range starting
        // at or before the offset leaves 0.
        for (const BadRange& bad : m_bad)
            if (bad.start < offset + good && bad.end > offset)
                good = bad.start > offset ? bad.start - offset : 0;
        // Cut down to whole sectors, so a bad range that starts three and a half sectors in leaves
        // three sectors good.
        good -= good % kSectorSize;
        // Nothing good at the start is a failed read rather than a zero-length success.
        return good == 0 ? -1 : static_cast<int64_t>(good);
    }

private:
    // libewf records each chunk that failed as a sector range; new ones are
    // appended after a read that met them.
    void NoteChecksumErrors() {
        uint32_t count = 0;
        libewf_error_t* error = nullptr;
        // If the count cannot be had, the ranges already seen stay as they are and no new ones are
        // added.
        if (libewf_handle_get_number_of_checksum_errors(m_handle->handle, &count, &error) != 1) {
            libewf_error_free(&error);
            return;
        }
        // Only the errors added since the last call are fetched; one that cannot be fetched is
        // skipped and is not tried again, since m_seenErrors moves past it below.
        for (uint32_t i = m_seenErrors; i < count; ++i) {
            uint64_t first = 0;
            uint64_t sectors = 0;
            if (libewf_handle_get_checksum_error(m_handle->handle, i, &first, &sectors, &error) != 1) {
                libewf_error_free(&error);
                continue;
            }
            // Sector range to bytes: first 10, 4 sectors at 512 bytes each gives [5120, 7168).
            m_bad.push_back({first * m_bytesPerSector, (first + sectors) * m_bytesPerSector});
        }
        m_seenErrors = count;
    }

    std::unique_ptr<Handle> m_handle;
    uint64_t m_bytesPerSector;
    uint32_t m_seenErrors = 0;
    std::vector<BadRange> m_bad;
};

std::vector<std::string> FindSegments(const std::string& first) {
    char** names = nullptr;
    int count = 0;
    libewf_error_t* error = nullptr;
    // A first segment not named like one (evidence.bin) is a set of one.
    if (libewf_glob(first.c_str(), first.size(), LIBEWF_FORMAT_UNKNOWN, &names, &count, &error) != 1 || count < 1) {
        libewf_error_free(&error);
        return {first};
    }
    // The names libewf allocated are copied into strings before they are freed.
    std::vector<std::string> files(names, names + count);
    libewf_glob_free(names, count, nullptr);
    return files;
}

void ReadCaseInfo(libewf_handle_t* handle, ImageDetails& details) {
    libewf_error_t* error = nullptr;
    uint32_t count = 0;
    // An unreadable count is taken as no header values.
    if (libewf_handle_get_number_of_header_values(handle, &count, &error) != 1) count = 0;
    libewf_error_free(&error);
    std::array<uint8_t, 64> id{};
    std::array<uint8_t, 1024> value{};
    for (uint32_t i = 0; i < count; ++i) {
        size_t idSize = 0;
        // The size includes the terminating NUL, so under 2 means an empty identifier and over 64
        // would not fit the buffer; either way the value is skipped.
        if (libewf_handle_get_header_value_identifier_size(handle, i, &idSize, &error) != 1 || idSize < 2 ||
            idSize > id.size() || libewf_handle_get_header_value_identifier(handle, i, id.data(), id.size(), &error) != 1) {
            libewf_error_free(&error);
            continue;
        }
        // idSize - 1 is the identifier's length without its NUL; values that come back empty are
        // not kept.
        if (libewf_handle_get_utf8_header_value(handle, id.data(), idSize - 1, value.data(), value.size(), &error) == 1 &&
            value[0] != 0)
            details.caseInfo.emplace_back(CleanText(id.data()), CleanText(value.data()));
        libewf_error_free(&error);
    }
    // Hash values go through the same steps as the header values above, reusing the buffers and
    // the count.
    if (libewf_handle_get_number_of_hash_values(handle, &count, &error) != 1) count = 0;
    libewf_error_free(&error);
    for (uint32_t i = 0; i < count; ++i) {
        size_t idSize = 0;
        if (libewf_handle_get_hash_value_identifier_size(handle, i, &idSize, &error) != 1 || idSize < 2 ||
            idSize > id.size() || libewf_handle_get_hash_value_identifier(handle, i, id.data(), id.size(), &error) != 1) {
            libewf_error_free(&error);
            continue;
        }
        if (libewf_handle_get_utf8_hash_value(handle, id.data(), idSize - 1, value.data(), value.size(), &error) == 1 &&
            value[0] != 0) {
            std::string name = CleanText(id.data());
            std::string hex = CleanText(value.data());
            // Both the name and the hex digits are lowercased, so hashes compare the same whatever
            // case the image stored; header values keep their case.
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) { return std::tolower(c); });
            details.hashes.emplace_back(std::move(name), std::move(hex));
        }
        libewf_error_free(&error);
    }
}

}  // namespace

std::unique_ptr<CEwfDev> CEwfDev::Open(const std::string& firstSegment, std::string& error) {
    ImageDetails details;
    details.format = ImageFormat::Ewf;
    details.files = FindSegments(firstSegment);
    // The set is walked before libewf opens it, and this may drop files after the segment that
    // ends the set.
    if (std::string why = CheckEwfSegmentSet(details.files); !why.empty()) {
        error = why;
        return nullptr;
    }
    auto handle = std::make_unique<Handle>();
    libewf_error_t* libError = nullptr;
    std::vector<char*> names;
    // The pointers point into details.files, which must not change until libewf_handle_open has
    // returned.
    for (std::string& name : details.files) names.push_back(name.data());
    if (libewf_handle_initialize(&handle->handle, &libError) != 1 ||
        libewf_handle_open(handle->handle, names.data(), static_cast<int>(names.size()), LIBEWF_OPEN_READ,
                           &libError) != 1) {
        error = Reason(libError);
        return nullptr;
    }
    // A result of 1 means libewf found the segments corrupted; the set is refused rather than
    // read.
    if (libewf_handle_segment_files_corrupted(handle->handle, &libError) == 1) {
        error = "the segment files are corrupted";
        return nullptr;
    }
    libewf_error_free(&libError);
    size64_t mediaBytes = 0;
    uint32_t bytesPerSector = 0;
    if (libewf_handle_get_media_size(handle->handle, &mediaBytes, &libError) != 1 ||
        libewf_handle_get_bytes_per_sector(handle->handle, &bytesPerSector, &libError) != 1) {
        error = Reason(libError);
        return nullptr;
    }
    // Sector reads are made in kSectorSize units, so the header's sector size must be a nonzero
    // multiple of it.
    if (bytesPerSector == 0 || bytesPerSector % kSectorSize != 0) {
        error = "unusable sector size " + std::to_string(bytesPerSector) + " in the header";
        return nullptr;
    }
    uint8_t format = 0;
    // A format that cannot be read leaves the variant empty without failing the open.
    if (libewf_handle_get_format(handle->handle, &format, &libError) == 1) details.variant = FormatName(format);
    libewf_error_free(&libError);
    details.headerSectorSize = bytesPerSector;
    // Read while this function still holds the handle, before it moves into the reader.
    ReadCaseInfo(handle->handle, details);
    auto reader = std::make_unique<EwfReader>(std::move(handle), mediaBytes, bytesPerSector);
    return std::unique_ptr<CEwfDev>(new CEwfDev(std::move(reader), firstSegment, std::move(details)));
}

}  // namespace korvix
