// SPDX-License-Identifier: GPL-3.0-or-later
// Hand-built dynamic disks. No Linux tool writes a dynamic-disk (LDM)
// database, so this writes its records byte by byte from the format: an MBR
// with one entry of type 0x42, PRIVHEAD copies in sector 6 and in the last
// sector, and the VBLK records of the whole disk group in the 2048-sector
// database area at the end of every member disk. LayOut() spreads a flat
// volume image (one made by mkfs.fat or mkntfs) over the members the way
// the volume's kind maps it: pieces, stripes, rotating parity or mirrors.
// A builder for 4096-byte LBAs writes every LBA the structures hold in
// 4096-byte units (PRIVHEAD at LBA 6 and in the last LBA, the MBR entry, the
// database positions and the records' starts and sizes), while its own
// interface keeps counting in 512-byte sectors, which must then be
// multiples of 8. Used by the tests and by tools/make-dynamic-members.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace korvix::test {

/// One piece of a volume on one member disk.
struct LdmExtent {
    size_t disk = 0;            ///< index of the member disk in the builder
    uint64_t start = 0;         ///< sector, relative to the disk's logical disk start
    uint64_t volumeOffset = 0;  ///< 0 for every column of a striped or RAID-5 component
    uint64_t sectors = 0;
    uint32_t column = 0;
};

struct LdmComponent {
    uint8_t type = 2;  ///< 1 striped, 2 concatenated, 3 RAID-5
    std::vector<LdmExtent> extents;
};

struct LdmVolume {
    std::string name = "Volume1";
    uint8_t volumeType = 3;  ///< 3 generic, 4 RAID-5
    uint64_t sectors = 0;
    uint8_t partitionType = 0x07;
    std::vector<LdmComponent> components;
};

struct LdmDiskOptions {
    bool privheadAtSector6 = true;
    bool privheadAtEnd = true;
    bool mbr = true;
    /// A protective MBR and a GPT (header at LBA 1, four entries at LBA 2:
    /// the LDM metadata and data partitions) in place of the MBR entry of
    /// type 0x42. Only the primary header is written.
    bool gpt = false;
};

class DynamicDiskBuilder {
public:
    static constexpr uint64_t kLogicalDiskStart = 2048;
    static constexpr uint64_t kDatabaseSectors = 2048;
    static constexpr uint64_t kStripeUnit = 128;
    static constexpr size_t kUnit = 128;

    explicit DynamicDiskBuilder(std::string group = "KorvixDg0", uint32_t lbaSize = 512)
        : m_group(std::move(group)), m_perLba(lbaSize / 512) {}

    /// Adds a member disk of `sectors` sectors (data area and database included).
    size_t AddDisk(uint64_t sectors, LdmDiskOptions options = {}) {
        char id[40];
        std::snprintf(id, sizeof id, "4b525844-0000-4000-8000-%012zx", m_disks.size() + 1);
        m_disks.push_back({sectors, id, options});
        return m_disks.size() - 1;
    }
    [[nodiscard]] const std::string& DiskId(size_t disk) const { return m_disks[disk].id; }
    /// Sectors a disk needs to hold `data` sectors of pieces.
    static constexpr uint64_t DiskSectorsFor(uint64_t data) { return kLogicalDiskStart + data + kDatabaseSectors; }

    void AddVolume(LdmVolume v) { m_volumes.push_back(std::move(v)); }
    /// A record written as it stands (record data from offset 24 on), for
    /// tests of the parser.
    void AddRawRecord(uint8_t type, uint8_t flags, std::vector<uint8_t> data) {
        m_raw.push_back({type, flags, std::move(data)});
    }
    /// Leaves out fragment `fragment` of the `record`-th record written (0-based).
    void DropFragment(size_t record, uint16_t fragment) { m_drop.push_back({record, fragment}); }

    /// The member disk images, with database and PRIVHEADs (data areas zero).
    [[nodiscard]] std::vector<std::vector<uint8_t>> Build() const {
        const std::vector<std::vector<uint8_t>> units = Units();
        std::vector<std::vector<uint8_t>> images;
        for (const Disk& d : m_disks) {
            std::vector<uint8_t> img(d.sectors * 512, 0);
            WriteDisk(d, units, img);
            images.push_back(std::move(img));
        }
        return images;
    }

    /// Writes the volume's data from `flat` (volume sector 0 first) onto the
    /// member images as its kind maps it. Sectors beyond `flat` are zero.
    static void LayOut(const LdmVolume& v, const std::vector<uint8_t>& flat, std::vector<std::vector<uint8_t>>& images) {
        for (const LdmComponent& c : v.components) {
            std::vector<LdmExtent> ext = c.extents;
            std::stable_sort(ext.begin(), ext.end(), [](const LdmExtent& a, const LdmExtent& b) {
                return a.volumeOffset != b.volumeOffset ? a.volumeOffset < b.volumeOffset : a.column < b.column;
            });
            const uint64_t n = ext.size();
            const bool raid5 = v.volumeType == 4 || c.type == 3;
            if (c.type == 2 && !raid5) {
                for (const LdmExtent& e : ext)
                    for (uint64_t s = 0; s < e.sectors; ++s) Put(images[e.disk], e, s, FlatSector(flat, e.volumeOffset + s));
            } else if (!raid5) {
                for (uint64_t p = 0; p < v.sectors; ++p) {
                    const uint64_t row = p / (kStripeUnit * n), col = (p / kStripeUnit) % n;
                    Put(images[ext[col].disk], ext[col], row * kStripeUnit + p % kStripeUnit - ext[col].volumeOffset,
                        FlatSector(flat, p));
                }
            } else {
                const uint64_t rows = (v.sectors + (n - 1) * kStripeUnit - 1) / ((n - 1) * kStripeUnit);
                for (uint64_t row = 0; row < rows; ++row) {
                    const uint64_t parity = n - 1 - row % n;
                    for (uint64_t s = 0; s < kStripeUnit; ++s) {
                        std::array<uint8_t, 512> x{};
                        for (uint64_t k = 0; k + 1 < n; ++k) {
                            const uint64_t col = (parity + 1 + k) % n;
                            const uint64_t p = (row * (n - 1) + k) * kStripeUnit + s;
                            const std::array<uint8_t, 512> data = FlatSector(flat, p);
                            for (size_t b = 0; b < 512; ++b) x[b] ^= data[b];
                            Put(images[ext[col].disk], ext[col], row * kStripeUnit + s, data);
                        }
                        Put(images[ext[parity].disk], ext[parity], row * kStripeUnit + s, x);
                    }
                }
            }
        }
    }

    // VBLK field encodings.
    static void PutVarNumber(std::vector<uint8_t>& out, uint64_t value) {
        std::vector<uint8_t> bytes;
        do {
            bytes.insert(bytes.begin(), static_cast<uint8_t>(value));
            value >>= 8;
        } while (value != 0);
        out.push_back(static_cast<uint8_t>(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    static void PutVarString(std::vector<uint8_t>& out, std::string_view text) {
        out.push_back(static_cast<uint8_t>(text.size()));
        out.insert(out.end(), text.begin(), text.end());
    }
    static void PutZeros(std::vector<uint8_t>& out, size_t n) { out.insert(out.end(), n, 0); }
    static void PutU64BE(std::vector<uint8_t>& out, uint64_t v) {
        for (int i = 7; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }

    /// The 128-byte units of one record: 104 data bytes in the first, 112 in each further one.
    static std::vector<std::vector<uint8_t>> Fragment(uint32_t recordId, uint8_t type, uint8_t flags,
                                                      const std::vector<uint8_t>& data, uint32_t sequence = 1) {
        const size_t count = data.size() <= 104 ? 1 : 1 + (data.size() - 104 + 111) / 112;
        std::vector<std::vector<uint8_t>> units;
        size_t taken = 0;
        for (size_t f = 0; f < count; ++f) {
            std::vector<uint8_t> u(kUnit, 0);
            std::memcpy(u.data(), "VBLK", 4);
            PutBE(u, 4, sequence, 4);
            PutBE(u, 8, recordId, 4);
            PutBE(u, 12, f, 2);
            PutBE(u, 14, count, 2);
            size_t at = 16;
            if (f == 0) {
                u[18] = flags;
                u[19] = type;
                PutBE(u, 20, data.size(), 4);
                at = 24;
            }
            const size_t n = std::min(kUnit - at, data.size() - taken);
            std::memcpy(u.data() + at, data.data() + taken, n);
            taken += n;
            units.push_back(std::move(u));
        }
        return units;
    }

private:
    struct Disk {
        uint64_t sectors;
        std::string id;
        LdmDiskOptions options;
    };
    struct Raw {
        uint8_t type, flags;
        std::vector<uint8_t> data;
    };
    struct Drop {
        size_t record;
        uint16_t fragment;
    };

    static void PutBE(std::vector<uint8_t>& b, size_t off, uint64_t v, int width) {
        for (int i = 0; i < width; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * (width - 1 - i)));
    }
    static void PutLE(std::vector<uint8_t>& b, size_t off, uint64_t v, int width) {
        for (int i = 0; i < width; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    static uint32_t Crc32(const uint8_t* p, size_t n) {
        uint32_t crc = 0xFFFFFFFFu;
        for (size_t i = 0; i < n; ++i) {
            crc ^= p[i];
            for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return ~crc;
    }
    // A GUID in its on-disk order from its text form's five groups.
    static void PutGuid(std::vector<uint8_t>& b, size_t off, uint32_t a, uint16_t g2, uint16_t g3, uint64_t tail) {
        PutLE(b, off, a, 4);
        PutLE(b, off + 4, g2, 2);
        PutLE(b, off + 6, g3, 2);
        PutBE(b, off + 8, tail, 8);
    }
    void WriteGpt(const Disk& d, uint64_t config, std::vector<uint8_t>& img) const {
        const uint64_t k = m_perLba;
        const uint64_t lbas = d.sectors / k;
        img[446 + 4] = 0xEE;
        PutLE(img, 446 + 8, 1, 4);
        PutLE(img, 446 + 12, std::min<uint64_t>(lbas - 1, UINT32_MAX), 4);
        img[510] = 0x55;
        img[511] = 0xAA;
        constexpr uint32_t kEntries = 4;
        std::vector<uint8_t> entries(kEntries * 128, 0);
        auto entry = [&](size_t i, uint32_t a, uint16_t b, uint16_t c, uint64_t tail, uint64_t first, uint64_t last,
                         std::u16string_view name) {
            const size_t at = i * 128;
            PutGuid(entries, at, a, b, c, tail);
            PutGuid(entries, at + 16, 0x4b525844, 0, 0x4000, 0x8000000000000000ull + i + 1);
            PutLE(entries, at + 32, first, 8);
            PutLE(entries, at + 40, last, 8);
            for (size_t j = 0; j < name.size() && j < 36; ++j) PutLE(entries, at + 56 + 2 * j, name[j], 2);
        };
        entry(0, 0x5808C8AA, 0x7E8F, 0x42E0, 0x85D2E1E90434CFB3ull, config / k, lbas - 2, u"LDM metadata partition");
        entry(1, 0xAF9B60A0, 0x1431, 0x4F62, 0xBC683311714A69ADull, kLogicalDiskStart / k, config / k - 1,
              u"LDM data partition");
        std::vector<uint8_t> header(92, 0);
        std::memcpy(header.data(), "EFI PART", 8);
        PutLE(header, 8, 0x00010000, 4);
        PutLE(header, 12, 92, 4);
        PutLE(header, 24, 1, 8);
        PutLE(header, 32, lbas - 1, 8);
        PutLE(header, 40, 3, 8);
        PutLE(header, 48, lbas - 2, 8);
        PutLE(header, 72, 2, 8);
        PutLE(header, 80, kEntries, 4);
        PutLE(header, 84, 128, 4);
        PutLE(header, 88, Crc32(entries.data(), entries.size()), 4);
        PutLE(header, 16, Crc32(header.data(), header.size()), 4);
        std::memcpy(img.data() + k * 512, header.data(), header.size());
        std::memcpy(img.data() + 2 * k * 512, entries.data(), entries.size());
    }
    static std::array<uint8_t, 512> FlatSector(const std::vector<uint8_t>& flat, uint64_t s) {
        std::array<uint8_t, 512> out{};
        if (s < flat.size() / 512) std::memcpy(out.data(), flat.data() + s * 512, 512);
        return out;
    }
    static void Put(std::vector<uint8_t>& img, const LdmExtent& e, uint64_t inExtent, const std::array<uint8_t, 512>& d) {
        if (inExtent >= e.sectors) return;
        const uint64_t at = (kLogicalDiskStart + e.start + inExtent) * 512;
        if (at + 512 <= img.size()) std::memcpy(img.data() + at, d.data(), 512);
    }

    // Every record of the disk group, fragmented, in database order: disks,
    // then per volume the volume, its components and their partitions.
    [[nodiscard]] std::vector<std::vector<uint8_t>> Units() const {
        std::vector<std::vector<uint8_t>> units;
        uint32_t recordId = 1;
        uint64_t objectId = 1;
        size_t recordIndex = 0;
        auto add = [&](uint8_t type, uint8_t flags, const std::vector<uint8_t>& data) {
            std::vector<std::vector<uint8_t>> frags = Fragment(recordId++, type, flags, data);
            for (size_t f = 0; f < frags.size(); ++f) {
                const bool dropped = std::any_of(m_drop.begin(), m_drop.end(), [&](const Drop& d) {
                    return d.record == recordIndex && d.fragment == f;
                });
                if (!dropped) units.push_back(std::move(frags[f]));
            }
            ++recordIndex;
        };
        std::vector<uint64_t> diskObject;
        for (size_t i = 0; i < m_disks.size(); ++i) {
            std::vector<uint8_t> d;
            diskObject.push_back(objectId);
            PutVarNumber(d, objectId++);
            PutVarString(d, "Disk" + std::to_string(i + 1));
            PutVarString(d, m_disks[i].id);
            PutVarString(d, "");
            add(0x34, 0, d);
        }
        for (const LdmVolume& v : m_volumes) {
            const uint64_t volumeId = objectId++;
            std::vector<uint8_t> d;
            PutVarNumber(d, volumeId);
            PutVarString(d, v.name);
            PutVarString(d, v.volumeType == 4 ? "raid5" : "gen");
            PutZeros(d, 1);
            std::string state = "ACTIVE";
            state.resize(14, '\0');
            d.insert(d.end(), state.begin(), state.end());
            d.push_back(v.volumeType);
            PutZeros(d, 6);
            PutVarNumber(d, v.components.size());
            PutZeros(d, 16);
            PutVarNumber(d, v.sectors / m_perLba);
            PutZeros(d, 4);
            d.push_back(v.partitionType);
            for (int i = 0; i < 16; ++i) d.push_back(static_cast<uint8_t>(0xA0 + i));
            add(0x51, 0, d);
            for (size_t ci = 0; ci < v.components.size(); ++ci) {
                const LdmComponent& c = v.components[ci];
                const uint64_t componentId = objectId++;
                std::vector<uint8_t> cd;
                PutVarNumber(cd, componentId);
                PutVarString(cd, v.name + "-01");
                PutVarString(cd, "ACTIVE");
                cd.push_back(c.type);
                PutZeros(cd, 4);
                PutVarNumber(cd, c.extents.size());
                PutZeros(cd, 16);
                PutVarNumber(cd, volumeId);
                const bool striped = c.type != 2;
                if (striped) {
                    PutZeros(cd, 1);
                    PutVarNumber(cd, kStripeUnit / m_perLba);
                    PutVarNumber(cd, c.extents.size());
                }
                add(0x32, striped ? 0x10 : 0, cd);
                for (const LdmExtent& e : c.extents) {
                    std::vector<uint8_t> pd;
                    PutVarNumber(pd, objectId++);
                    PutVarString(pd, "Disk" + std::to_string(e.disk + 1) + "-" + std::to_string(e.column + 1));
                    PutZeros(pd, 12);
                    PutU64BE(pd, e.start / m_perLba);
                    PutU64BE(pd, e.volumeOffset / m_perLba);
                    PutVarNumber(pd, e.sectors / m_perLba);
                    PutVarNumber(pd, componentId);
                    PutVarNumber(pd, diskObject[e.disk]);
                    if (striped) PutVarNumber(pd, e.column);
                    add(0x33, striped ? 0x08 : 0, pd);
                }
            }
        }
        for (const Raw& r : m_raw) add(r.type, r.flags, r.data);
        return units;
    }

    void WriteDisk(const Disk& d, const std::vector<std::vector<uint8_t>>& units, std::vector<uint8_t>& img) const {
        const uint64_t config = d.sectors - kDatabaseSectors;
        const uint64_t k = m_perLba;  // 512-byte sectors per LBA
        if (d.options.gpt) {
            WriteGpt(d, config, img);
        } else if (d.options.mbr) {
            img[446 + 4] = 0x42;
            const uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(d.sectors / k - 1, UINT32_MAX));
            for (int i = 0; i < 4; ++i) {
                img[446 + 8 + i] = static_cast<uint8_t>(1 >> (8 * i));
                img[446 + 12 + i] = static_cast<uint8_t>(size >> (8 * i));
            }
            img[510] = 0x55;
            img[511] = 0xAA;
        }
        std::vector<uint8_t> head(512, 0);
        std::memcpy(head.data(), "PRIVHEAD", 8);
        PutBE(head, 12, 2, 2);
        PutBE(head, 14, 12, 2);
        std::memcpy(head.data() + 48, d.id.data(), std::min<size_t>(d.id.size(), 64));
        std::memcpy(head.data() + 240, m_group.data(), std::min<size_t>(m_group.size(), 31));
        PutBE(head, 283, kLogicalDiskStart / k, 8);
        PutBE(head, 291, (config - kLogicalDiskStart) / k, 8);
        PutBE(head, 299, config / k, 8);
        PutBE(head, 307, kDatabaseSectors / k, 8);
        if (d.options.privheadAtSector6) std::memcpy(img.data() + 6 * k * 512, head.data(), 512);
        if (d.options.privheadAtEnd) std::memcpy(img.data() + (d.sectors - k) * 512, head.data(), 512);
        std::memcpy(img.data() + (config + 17 * k) * 512, "VMDB", 4);  // header of the database; not read
        uint64_t at = (config + 18 * k) * 512;
        for (const std::vector<uint8_t>& u : units) {
            if (at + kUnit > (d.sectors - 2 * k) * 512) break;
            std::memcpy(img.data() + at, u.data(), kUnit);
            at += kUnit;
        }
    }

    std::string m_group;
    uint64_t m_perLba = 1;
    std::vector<Disk> m_disks;
    std::vector<LdmVolume> m_volumes;
    std::vector<Raw> m_raw;
    std::vector<Drop> m_drop;
};

}  // namespace korvix::test
