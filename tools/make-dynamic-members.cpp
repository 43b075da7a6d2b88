// SPDX-License-Identifier: GPL-3.0-or-later
// make-dynamic-members [--lba 4096] [--gpt] KIND FLAT_IMAGE MEMBER.img...
//
// Writes dynamic-disk member images that hold the volume image FLAT_IMAGE
// (made by mkfs.fat or mkntfs) as one dynamic volume of KIND: simple (1
// member), spanned (2), striped (2 or more), mirror (2) or raid5 (3 or more).
// --lba 4096 writes members of a disk whose logical sector is 4096 bytes:
// every LBA in their structures counts 4096-byte units. --gpt puts a GPT
// with the LDM partitions in front in place of the MBR entry of type 0x42.
// The database is hand-built (see tests/support/DynamicDiskBuilder.h): no
// Linux tool writes one. The members can then be given to korvix together.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "support/DynamicDiskBuilder.h"

using korvix::test::DynamicDiskBuilder;
using korvix::test::LdmComponent;
using korvix::test::LdmVolume;

namespace {

uint8_t PartitionTypeOf(const std::vector<uint8_t>& flat) {
    if (flat.size() < 512) return 0;
    if (std::memcmp(flat.data() + 3, "NTFS    ", 8) == 0) return 0x07;
    if (std::memcmp(flat.data() + 0x52, "FAT32", 5) == 0) return 0x0C;
    if (std::memcmp(flat.data() + 0x36, "FAT16", 5) == 0) return 0x06;
    if (std::memcmp(flat.data() + 0x36, "FAT12", 5) == 0) return 0x01;
    return 0;
}

uint64_t RoundUp(uint64_t v, uint64_t unit) { return (v + unit - 1) / unit * unit; }

}  // namespace

int main(int argc, char** argv) {
    uint32_t lbaSize = 512;
    korvix::test::LdmDiskOptions options;
    while (argc > 1 && argv[1][0] == '-') {
        const std::string option = argv[1];
        if (option == "--lba" && argc > 2 && (std::string(argv[2]) == "512" || std::string(argv[2]) == "4096")) {
            lbaSize = static_cast<uint32_t>(std::stoul(argv[2]));
            argv += 2;
            argc -= 2;
        } else if (option == "--gpt") {
            options.gpt = true;
            ++argv;
            --argc;
        } else {
            break;
        }
    }
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: make-dynamic-members [--lba 512|4096] [--gpt] simple|spanned|striped|mirror|raid5 FLAT "
                     "MEMBER.img...\n");
        return 2;
    }
    const uint64_t perLba = lbaSize / 512;
    const std::string kind = argv[1];
    std::ifstream in(argv[2], std::ios::binary);
    const std::vector<uint8_t> flat{std::istreambuf_iterator<char>(in), {}};
    if (!in && !in.eof()) return 1;
    const size_t n = static_cast<size_t>(argc - 3);
    // Every size the database holds is a whole number of LBAs.
    const uint64_t sectors = RoundUp((flat.size() + 511) / 512, perLba);
    constexpr uint64_t U = DynamicDiskBuilder::kStripeUnit;

    LdmVolume v;
    v.name = "Volume1";
    v.partitionType = PartitionTypeOf(flat);
    std::vector<uint64_t> used(n, 0);  // data sectors per member
    if (kind == "simple" && n == 1) {
        v.sectors = sectors;
        v.components.push_back({2, {{0, 0, 0, sectors, 0}}});
    } else if (kind == "spanned" && n == 2) {
        // Uneven pieces, the second not at its disk's data start.
        const uint64_t first = sectors * 2 / 5 / perLba * perLba;
        v.sectors = sectors;
        v.components.push_back({2, {{0, 0, 0, first, 0}, {1, RoundUp(100, perLba), first, sectors - first, 0}}});
    } else if (kind == "striped" && n >= 2) {
        v.sectors = RoundUp(sectors, U * n);
        LdmComponent c{1, {}};
        for (size_t i = 0; i < n; ++i) c.extents.push_back({i, 0, 0, v.sectors / n, static_cast<uint32_t>(i)});
        v.components.push_back(c);
    } else if (kind == "mirror" && n == 2) {
        v.sectors = sectors;
        v.components.push_back({2, {{0, 0, 0, sectors, 0}}});
        v.components.push_back({2, {{1, 0, 0, sectors, 0}}});
    } else if (kind == "raid5" && n >= 3) {
        v.sectors = RoundUp(sectors, U * (n - 1));
        v.volumeType = 4;
        LdmComponent c{3, {}};
        for (size_t i = 0; i < n; ++i) c.extents.push_back({i, 0, 0, v.sectors / (n - 1), static_cast<uint32_t>(i)});
        v.components.push_back(c);
    } else {
        std::fprintf(stderr, "make-dynamic-members: %s does not take %zu members\n", kind.c_str(), n);
        return 2;
    }
    for (const LdmComponent& c : v.components)
        for (const auto& e : c.extents) used[e.disk] = std::max(used[e.disk], e.start + e.sectors);

    DynamicDiskBuilder builder("KorvixDg0", lbaSize);
    for (size_t i = 0; i < n; ++i) builder.AddDisk(DynamicDiskBuilder::DiskSectorsFor(used[i]), options);
    builder.AddVolume(v);
    std::vector<std::vector<uint8_t>> images = builder.Build();
    DynamicDiskBuilder::LayOut(v, flat, images);
    for (size_t i = 0; i < n; ++i) {
        std::ofstream out(argv[3 + i], std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(images[i].data()), static_cast<std::streamsize>(images[i].size()));
        if (!out) {
            std::fprintf(stderr, "make-dynamic-members: cannot write %s\n", argv[3 + i]);
            return 1;
        }
    }
    return 0;
}
