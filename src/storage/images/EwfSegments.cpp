// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/images/EwfSegments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "platform/ByteReader.h"
#include "platform/UniqueFd.h"

namespace korvix {
namespace {

// Enough to reach the 16-bit segment number at byte 9.
constexpr size_t kFileHeaderBytes = 13;    // signature, 1, segment number, 0
constexpr size_t kSectionHeaderBytes = 76;  // type[16], next, size, padding, checksum

// "segment 3 (disk.E03)" when the name can be formed from the first file, else just "segment 3".
std::string SegmentLabel(const std::string& first, unsigned number) {
    const std::string name = EwfSegmentName(first, number);
    return "segment " + std::to_string(number) + (name.empty() ? "" : " (" + name + ")");
}

}  // namespace

EwfSegmentWalk WalkEwfSegment(const EwfReadFn& read, uint64_t fileBytes) {
    EwfSegmentWalk walk;
    std::array<uint8_t, kSectionHeaderBytes> bytes{};
    // One byte buffer serves the file header and then each section header.
    if (fileBytes < kFileHeaderBytes || !read(0, bytes.data(), kFileHeaderBytes)) {
        walk.end = EwfChainEnd::Truncated;
        walk.neededBytes = kFileHeaderBytes;
        return walk;
    }
    const ByteSpan header(bytes.data(), kFileHeaderBytes);
    // EWF2 segments are flagged and not walked; end stays Broken, which the caller ignores when
    // version2 is set.
    if (std::memcmp(bytes.data(), "EVF2", 4) == 0 || std::memcmp(bytes.data(), "LEF2", 4) == 0) {
        walk.version2 = true;
        return walk;
    }
    walk.number = LoadU16LE(header, 9);
    uint64_t offset = kFileHeaderBytes;
    // Each section header takes 76 bytes, so a file can hold at most fileBytes / 76 of them;
    // running out of visits leaves the walk Broken.
    for (uint64_t visited = 0; visited <= fileBytes / kSectionHeaderBytes; ++visited) {
        if (!InRange(fileBytes, offset, kSectionHeaderBytes) || !read(offset, bytes.data(), bytes.size())) {
            walk.end = EwfChainEnd::Truncated;
            walk.neededBytes = offset + kSectionHeaderBytes;
            return walk;
        }
        const ByteSpan section(bytes.data(), bytes.size());
        // The type is up to 16 bytes and stops at the first NUL.
        const std::string_view type(reinterpret_cast<const char*>(bytes.data()),
                                    strnlen(reinterpret_cast<const char*>(bytes.data()), 16));
        if (type == "done" || type == "next") {
            walk.end = type == "done" ? EwfChainEnd::Done : EwfChainEnd::Next;
            return walk;
        }
        // next is the file offset of the following section header; a value that does not move
        // forward returns with end still Broken.
        const uint64_t next = LoadU64LE(section, 16);
        if (next <= offset) return walk;  // Broken: the chain must go forward
        offset = next;
    }
    return walk;
}

std::string EwfSegmentName(const std::string& first, unsigned number) {
    const size_t dot = first.find_last_of('.');
    // Only a three-character extension after the last dot will do ("disk.E01"), and segment 0 has
    // no name.
    if (dot == std::string::npos || first.size() - dot != 4 || number == 0) return "";
    const char kind = first[dot + 1];
    const bool upper = kind >= 'A' && kind <= 'Z';
    if (!upper && !(kind >= 'a' && kind <= 'z')) return "";
    std::string ext(3, ' ');
    // Below 100 the first letter is kept and two digits follow: number 3 beside disk.E01 gives
    // E03.
    if (number < 100) {
        ext[0] = kind;
        ext[1] = static_cast<char>('0' + number / 10);
        ext[2] = static_cast<char>('0' + number % 10);
    } else {
        // From 100 the extension counts in base 26 from the first letter: 100 → EAA, 775 → EZZ,
        // 776 → FAA.
        const unsigned k = number - 100;
        const char base = upper ? 'A' : 'a';
        const unsigned firstLetter = static_cast<unsigned>(kind - base) + k / (26 * 26);
        // A first letter past Z has no name.
        if (firstLetter >= 26) return "";
        ext[0] = static_cast<char>(base + firstLetter);
        ext[1] = static_cast<char>(base + (k / 26) % 26);
        ext[2] = static_cast<char>(base + k % 26);
    }
    return first.substr(0, dot + 1) + ext;
}

std::string CheckEwfSegmentSet(std::vector<std::string>& files) {
    if (files.empty()) return "no segment files";
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& name = files[i];
        // Each file is opened read-only and sized with fstat; a failure returns that segment's
        // number, name and the system's error text.
        UniqueFd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC));
        struct stat st {};
        if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0)
            return "cannot open segment " + std::to_string(i + 1) + " (" + name + "): " + std::strerror(errno);
        // True only when the whole range was read, as WalkEwfSegment expects.
        const auto read = [&](uint64_t offset, void* buffer, size_t size) {
            return ::pread(fd.Get(), buffer, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
        };
        const EwfSegmentWalk walk = WalkEwfSegment(read, static_cast<uint64_t>(st.st_size));
        // An EWF2 segment ends the check for the whole set, even when it is not the first file.
        if (walk.version2) return "";  // libewf checks EWF2 sets itself
        // Segment numbers must match positions, counted from 1.
        const unsigned expected = static_cast<unsigned>(i + 1);
        switch (walk.end) {
            case EwfChainEnd::Truncated:
                return name + " is truncated: " + std::to_string(st.st_size) + " bytes, its sections reach byte " +
                       std::to_string(walk.neededBytes);
            case EwfChainEnd::Broken: return name + " is damaged: its section chain is broken";
            case EwfChainEnd::Next:
            case EwfChainEnd::Done: break;
        }
        if (walk.number != expected)
            return name + " is segment " + std::to_string(walk.number) + ", expected " +
                   SegmentLabel(files.front(), expected);
        // A "next" on the last file means the set needs one more segment than was found.
        if (walk.end == EwfChainEnd::Next && i + 1 == files.size())
            return SegmentLabel(files.front(), expected + 1) + " is missing";
        // A "done" before the last file ends the set there; the check stops and returns "".
        if (walk.end == EwfChainEnd::Done && i + 1 != files.size()) {
            files.resize(i + 1);  // further files are not of this set
            break;
        }
    }
    return "";
}

}  // namespace korvix
