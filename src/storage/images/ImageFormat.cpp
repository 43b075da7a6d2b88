// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/images/ImageFormat.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/PosixIo.h"
#include "platform/UniqueFd.h"

namespace korvix {
namespace {

// True only when `bytes` holds at least the whole magic, so a head shorter than the magic never
// matches.
bool StartsWith(std::span<const uint8_t> bytes, std::string_view magic) {
    return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

// stat follows symbolic links, so a link to a regular file counts; a missing path, a directory or
// a device gives false.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The piece number at the end of a split raw image's name: its digits after
// the last dot, at least two of them.
struct PieceName {
    std::string stem;  // up to and with the dot
    // Digit count of the parsed number, kept so that rebuilt piece names are zero-padded to the
    // same width.
    size_t width = 0;
    uint64_t number = 0;
};

bool ParsePieceName(const std::string& path, PieceName& out) {
    const size_t dot = path.find_last_of('.');
    // A dot followed by a slash belongs to a directory name, as in "case.v2/disk", so such a path
    // carries no piece number.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return false;
    const std::string_view digits = std::string_view(path).substr(dot + 1);
    // Only two to six digits count: "disk.1" and "disk.0000001" are not piece names. For example,
    // "/img/disk.001" gives stem "/img/disk.", width 3 and number 1.
    if (digits.size() < 2 || digits.size() > 6 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    out.stem = path.substr(0, dot + 1);
    out.width = digits.size();
    out.number = 0;
    // With six digits at most, the number stays below 1000000, so this sum cannot overflow.
    for (const char c : digits) out.number = out.number * 10 + static_cast<uint64_t>(c - '0');
    return true;
}

// Numbers wider than the width are never cut. With stem "disk." and width 3, the number 7 gives
// "disk.007" and 1000 gives "disk.1000".
std::string PiecePath(const PieceName& name, uint64_t number) {
    std::string digits = std::to_string(number);
    if (digits.size() < name.width) digits.insert(0, name.width - digits.size(), '0');
    return name.stem + digits;
}

}  // namespace

std::string_view ImageFormatName(ImageFormat format) {
    switch (format) {
        case ImageFormat::Raw: return "raw";
        case ImageFormat::SplitRaw: return "split raw";
        case ImageFormat::Ewf: return "E01";
        case ImageFormat::EwfLogical: return "L01";
        case ImageFormat::Vmdk: return "VMDK";
        case ImageFormat::Vhd: return "VHD";
        case ImageFormat::Vhdx: return "VHDX";
        case ImageFormat::Qcow: return "QCOW";
    }
    // Reached only for a value outside the enumerators, which is named as raw.
    return "raw";
}

// Tests run in a fixed order and the first match wins. Only the VHD test looks at `tail`, and an
// empty head matches nothing, so it gives Raw.
ImageFormat FormatFromMagic(std::span<const uint8_t> head, std::span<const uint8_t> tail) {
    using namespace std::string_view_literals;
    if (StartsWith(head, "EVF\x09\x0d\x0a\xff\x00"sv) || StartsWith(head, "EVF2\x0d\x0a\x81\x00"sv))
        return ImageFormat::Ewf;
    if (StartsWith(head, "LVF\x09\x0d\x0a\xff\x00"sv) || StartsWith(head, "LEF2\x0d\x0a\x81\x00"sv))
        return ImageFormat::EwfLogical;
    // A sparse extent ("KDMV"), an ESX copy-on-write extent ("COWD") or a
    // descriptor file naming its extents.
    if (StartsWith(head, "KDMV"sv) || StartsWith(head, "COWD"sv) || StartsWith(head, "# Disk DescriptorFile"sv))
        return ImageFormat::Vmdk;
    if (StartsWith(head, "vhdxfile"sv)) return ImageFormat::Vhdx;
    if (StartsWith(head, "QFI\xfb"sv)) return ImageFormat::Qcow;
    // A dynamic VHD starts with a copy of its footer; a fixed one has only the
    // footer, in its last 512 bytes.
    if (StartsWith(head, "conectix"sv) || StartsWith(tail, "conectix"sv)) return ImageFormat::Vhd;
    return ImageFormat::Raw;
}

ImageFormat DetectImageFormat(const std::string& path) {
    struct stat st {};
    // Block devices, directories and paths that fail stat come back as Raw, not as an error, so
    // they are opened as plain disks.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return ImageFormat::Raw;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) return ImageFormat::Raw;
    std::array<uint8_t, 512> head{};
    std::array<uint8_t, 512> tail{};
    const ssize_t headBytes = ReadUpTo(fd.Get(), head.data(), head.size());
    // An empty file or a failed read leaves no head to test.
    if (headBytes <= 0) return ImageFormat::Raw;
    size_t tailBytes = 0;
    // The tail is read only when the file holds at least two 512-byte blocks, so head and tail
    // never overlap. A shorter file or a short pread leaves `tail` empty, and only the head is
    // tested.
    if (static_cast<uint64_t>(st.st_size) >= 2 * tail.size() &&
        ::pread(fd.Get(), tail.data(), tail.size(), st.st_size - static_cast<off_t>(tail.size())) ==
            static_cast<ssize_t>(tail.size()))
        tailBytes = tail.size();
    const ImageFormat format = FormatFromMagic(std::span(head.data(), static_cast<size_t>(headBytes)),
                                               std::span(tail.data(), tailBytes));
    // Split pieces have no magic, so only a file that already looked raw is checked for numbered
    // neighbours.
    if (format == ImageFormat::Raw) {
        // If disk.001 has disk.002 beside it, there are two pieces. If disk.001 stands alone but
        // disk.003 exists, the file still counts as split, so opening it later reports disk.002 as
        // missing.
        const std::vector<std::string> pieces = SplitRawPieces(path);
        PieceName name;
        // The first piece: more pieces follow, or one is missing before them.
        if (pieces.size() > 1 || (ParsePieceName(path, name) && name.number <= 1 && !MissingSplitPiece(pieces).empty()))
            return ImageFormat::SplitRaw;
    }
    return format;
}

// The result always starts with `first`. A name numbered 0 or 1 is followed by n+1, n+2 and so on,
// stopping at the first name that is not a regular file or at kMaxSplitPieces entries. A gap
// therefore ends the list.
std::vector<std::string> SplitRawPieces(const std::string& first) {
    std::vector<std::string> pieces{first};
    PieceName name;
    // A name numbered 2 or more is a later piece, and it yields only itself.
    if (!ParsePieceName(first, name) || name.number > 1) return pieces;
    for (uint64_t n = name.number + 1; pieces.size() < kMaxSplitPieces; ++n) {
        std::string next = PiecePath(name, n);
        if (!IsRegularFile(next)) break;
        pieces.push_back(std::move(next));
    }
    return pieces;
}

// Detects a gap of exactly one piece. If the list stopped after disk.002 because disk.003 is
// absent but disk.004 exists, the answer is "disk.003". An empty list, or a last name without a
// piece number, gives "".
std::string MissingSplitPiece(const std::vector<std::string>& pieces) {
    PieceName name;
    if (pieces.empty() || !ParsePieceName(pieces.back(), name)) return "";
    return IsRegularFile(PiecePath(name, name.number + 2)) ? PiecePath(name, name.number + 1) : "";
}

// Each case follows one build flag. Vhd and Vhdx share the libvhdi flag, and EwfLogical is false
// in every build.
bool ImageFormatCompiledIn(ImageFormat format) {
    switch (format) {
        case ImageFormat::Raw:
        case ImageFormat::SplitRaw: return true;
        case ImageFormat::EwfLogical: return false;
        case ImageFormat::Ewf:
#ifdef KORVIX_HAVE_LIBEWF
            return true;
#else
            return false;
#endif
        case ImageFormat::Vmdk:
#ifdef KORVIX_HAVE_LIBVMDK
            return true;
#else
            return false;
#endif
        case ImageFormat::Vhd:
        case ImageFormat::Vhdx:
#ifdef KORVIX_HAVE_LIBVHDI
            return true;
#else
            return false;
#endif
        case ImageFormat::Qcow:
#ifdef KORVIX_HAVE_LIBQCOW
            return true;
#else
            return false;
#endif
    }
    // Reached only for a value outside the enumerators.
    return false;
}

namespace {
// Sets the order of both printed lists. EwfLogical is absent, so L01 appears in neither.
constexpr std::array<ImageFormat, 7> kListed = {ImageFormat::Raw,  ImageFormat::SplitRaw, ImageFormat::Ewf,
                                                ImageFormat::Vmdk, ImageFormat::Vhd,      ImageFormat::Vhdx,
                                                ImageFormat::Qcow};

// Raw, SplitRaw and EwfLogical fall to the empty default.
std::string_view LibraryOf(ImageFormat format) {
    switch (format) {
        case ImageFormat::Ewf: return "libewf";
        case ImageFormat::Vmdk: return "libvmdk";
        case ImageFormat::Vhd:
        case ImageFormat::Vhdx: return "libvhdi";
        case ImageFormat::Qcow: return "libqcow";
        default: return "";
    }
}
}  // namespace

// Raw and SplitRaw always pass, so the result is never empty and starts with "raw, split raw".
std::string CompiledImageFormats() {
    std::string out;
    for (const ImageFormat f : kListed) {
        if (!ImageFormatCompiledIn(f)) continue;
        if (!out.empty()) out += ", ";
        out += ImageFormatName(f);
    }
    return out;
}

// Raw and SplitRaw always pass ImageFormatCompiledIn and are skipped, so every entry here has a
// library name from LibraryOf.
std::string MissingImageFormats() {
    std::string out;
    for (const ImageFormat f : kListed) {
        if (ImageFormatCompiledIn(f)) continue;
        if (!out.empty()) out += ", ";
        out += std::string(ImageFormatName(f)) + " (" + std::string(LibraryOf(f)) + ")";
    }
    return out;
}

}  // namespace korvix
