// SPDX-License-Identifier: GPL-3.0-or-later
// Opens fuzzed image files through the engine's device, the way a user's
// image is opened: the first byte picks a format's magic to put in front
// (so that each library's header parsing is reached), the rest is the file.
// The segment and extent checks run on the bytes directly as well. Whatever
// the bytes, opening either fails with a reason or gives a device whose
// reads stay inside the buffer.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "storage/images/EwfSegments.h"
#include "storage/images/ImageDev.h"
#include "storage/images/VmdkSparse.h"

using namespace korvix;

namespace {

// A folder of its own, so that names from a fuzzed descriptor find nothing
// but the input itself.
const std::string& WorkDir() {
    static const std::string dir = [] {
        char name[] = "/tmp/korvix-image-fuzz.XXXXXX";
        const char* made = ::mkdtemp(name);
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

struct Kind {
    std::string_view magic;
    const char* name;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace std::string_view_literals;
    static constexpr std::array<Kind, 7> kKinds = {{
        {"EVF\x09\x0d\x0a\xff\x00\x01\x01\x00\x00\x00"sv, "fuzz.E01"},
        {"KDMV"sv, "fuzz.vmdk"},
        {"# Disk DescriptorFile\n"sv, "fuzz.vmdk"},
        {"vhdxfile"sv, "fuzz.vhdx"},
        {"conectix"sv, "fuzz.vhd"},
        {"QFI\xfb"sv, "fuzz.qcow2"},
        {""sv, "fuzz.raw"},
    }};
    if (size < 1) return 0;
    const Kind& kind = kKinds[data[0] % kKinds.size()];
    std::vector<uint8_t> file(kind.magic.begin(), kind.magic.end());
    file.insert(file.end(), data + 1, data + size);

    const auto readBuffer = [&](uint64_t offset, void* buffer, size_t n) {
        if (offset > file.size() || n > file.size() - offset) return false;
        if (n == 0) return true;  // an empty file has no data() to copy from
        std::memcpy(buffer, file.data() + offset, n);
        return true;
    };
    (void)WalkEwfSegment(readBuffer, file.size());
    (void)CheckVmdkSparseExtent(readBuffer, file.size());

    const std::string path = WorkDir() + "/" + kind.name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    const bool written = ::write(fd, file.data(), file.size()) == static_cast<ssize_t>(file.size());
    ::close(fd);
    if (!written) return 0;
    std::string error;
    std::unique_ptr<CDiskDev> disk = OpenDiskOrImage(path, error);
    if (!disk || !disk->IsOpen()) return 0;
    const uint64_t sectors = disk->GetSectorCount();
    std::vector<uint8_t> buffer(8 * kSectorSize);
    (void)disk->ReadSectors(buffer.data(), 0, 8);
    if (sectors > 8) (void)disk->ReadSectors(buffer.data(), sectors - 8, 8);
    (void)disk->ReadSectors(buffer.data(), sectors / 2, 8);
    return 0;
}
