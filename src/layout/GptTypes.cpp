// SPDX-License-Identifier: GPL-3.0-or-later
#include <array>
#include <cstdio>
#include <string_view>

#include "layout/PartitionTableAnalyze.h"

namespace korvix {
namespace {

// The published type GUIDs of the partitions worth probing: MBR scheme, EFI
// system, BIOS boot, Microsoft reserved and basic data, LDM metadata and
// data, Windows recovery, IBM GPFS, HP-UX, Linux data/RAID/swap/LVM/reserved,
// FreeBSD, Apple, Solaris, NetBSD, ChromeOS, and today's Linux data type.
constexpr std::array<std::string_view, 53> kKnownTypes = {
    "024DEE41-33E7-11D3-9D69-0008C781F39F", "C12A7328-F81F-11D2-BA4B-00A0C93EC93B",
    "21686148-6449-6E6F-744E-656564454649", "E3C9E316-0B5C-4DB8-817D-F92DF00215AE",
    "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", "5808C8AA-7E8F-42E0-85D2-E1E90434CFB3",
    "AF9B60A0-1431-4F62-BC68-3311714A69AD", "DE94BBA4-06D1-4D40-A16A-BFD50179D6AC",
    "37AFFC90-EF7D-4E96-91C3-2D7AE055B174", "75894C1E-3AEB-11D3-B7C1-7B03A0000000",
    "E2A1E728-32E3-11D6-A682-7B03A0000000", "EBD0A0A2-B9E5-4433-87C0-68B6B72699C7",
    "A19D880F-05FC-4D3B-A006-743F0F84911E", "0657FD6D-A4AB-43C4-84E5-0933C84B4F4F",
    "E6D6D379-F507-44C2-A23C-238F2A3DF928", "8DA63339-0007-60C0-C436-083AC8230908",
    "83BD6B9D-7F41-11DC-BE0B-001560B84F0F", "516E7CB4-6ECF-11D6-8FF8-00022D09712B",
    "516E7CB5-6ECF-11D6-8FF8-00022D09712B", "516E7CB6-6ECF-11D6-8FF8-00022D09712B",
    "516E7CB8-6ECF-11D6-8FF8-00022D09712B", "516E7CBA-6ECF-11D6-8FF8-00022D09712B",
    "48465300-0000-11AA-AA11-00306543ECAC", "55465300-0000-11AA-AA11-00306543ECAC",
    "6A898CC3-1DD2-11B2-99A6-080020736631", "52414944-0000-11AA-AA11-00306543ECAC",
    "52414944-5F4F-11AA-AA11-00306543ECAC", "426F6F74-0000-11AA-AA11-00306543ECAC",
    "4C616265-6C00-11AA-AA11-00306543ECAC", "5265636F-7665-11AA-AA11-00306543ECAC",
    "6A82CB45-1DD2-11B2-99A6-080020736631", "6A85CF4D-1DD2-11B2-99A6-080020736631",
    "6A87C46F-1DD2-11B2-99A6-080020736631", "6A8B642B-1DD2-11B2-99A6-080020736631",
    "6A898CC3-1DD2-11B2-99A6-080020736631", "6A8EF2E9-1DD2-11B2-99A6-080020736631",
    "6A90BA39-1DD2-11B2-99A6-080020736631", "6A9283A5-1DD2-11B2-99A6-080020736631",
    "6A945A3B-1DD2-11B2-99A6-080020736631", "6A9630D1-1DD2-11B2-99A6-080020736631",
    "6A980767-1DD2-11B2-99A6-080020736631", "6A96237F-1DD2-11B2-99A6-080020736631",
    "6A8D2AC7-1DD2-11B2-99A6-080020736631", "49F48D32-B10E-11DC-B99B-0019D1879648",
    "49F48D5A-B10E-11DC-B99B-0019D1879648", "49F48D82-B10E-11DC-B99B-0019D1879648",
    "49F48DAA-B10E-11DC-B99B-0019D1879648", "2DB519C4-B10F-11DC-B99B-0019D1879648",
    "2DB519EC-B10F-11DC-B99B-0019D1879648", "FE3A2A5D-4F32-41A7-B725-ACCC3285A309",
    "3CB8E202-3B7E-47DD-8A3C-7FF2A13CFCEC", "2E0A753D-9E48-43B0-8337-B15192CB1B5E",
    // Linux data partitions made since Linux stopped sharing the basic data
    // type: what sgdisk and fdisk write by default, often holding FAT.
    "0FC63DAF-8483-4772-8E79-3D69D8477DE4",
};

// Pairs a type GUID, in the text form GuidText produces, with its display name.
struct NamedGptType {
    std::string_view guid;
    std::string_view name;
};

// Only a subset of the known types carries a name. A type can pass IsKnownGptType and still get an
// empty name from GptTypeName.
constexpr NamedGptType kGptNames[] = {
    {"C12A7328-F81F-11D2-BA4B-00A0C93EC93B", "EFI system partition"},
    {"21686148-6449-6E6F-744E-656564454649", "BIOS boot partition"},
    {"024DEE41-33E7-11D3-9D69-0008C781F39F", "MBR partition scheme"},
    {"E3C9E316-0B5C-4DB8-817D-F92DF00215AE", "Microsoft reserved"},
    {"EBD0A0A2-B9E5-4433-87C0-68B6B72699C7", "Microsoft basic data"},
    {"5808C8AA-7E8F-42E0-85D2-E1E90434CFB3", "Windows LDM metadata"},
    {"AF9B60A0-1431-4F62-BC68-3311714A69AD", "Windows LDM data"},
    {"DE94BBA4-06D1-4D40-A16A-BFD50179D6AC", "Windows recovery environment"},
    {"37AFFC90-EF7D-4E96-91C3-2D7AE055B174", "IBM GPFS"},
    {"75894C1E-3AEB-11D3-B7C1-7B03A0000000", "HP-UX data"},
    {"0FC63DAF-8483-4772-8E79-3D69D8477DE4", "Linux filesystem"},
    {"A19D880F-05FC-4D3B-A006-743F0F84911E", "Linux RAID"},
    {"0657FD6D-A4AB-43C4-84E5-0933C84B4F4F", "Linux swap"},
    {"E6D6D379-F507-44C2-A23C-238F2A3DF928", "Linux LVM"},
    {"8DA63339-0007-60C0-C436-083AC8230908", "Linux reserved"},
    {"83BD6B9D-7F41-11DC-BE0B-001560B84F0F", "FreeBSD boot"},
    {"516E7CB4-6ECF-11D6-8FF8-00022D09712B", "FreeBSD disklabel"},
    {"516E7CB5-6ECF-11D6-8FF8-00022D09712B", "FreeBSD swap"},
    {"516E7CB6-6ECF-11D6-8FF8-00022D09712B", "FreeBSD UFS"},
    {"516E7CB8-6ECF-11D6-8FF8-00022D09712B", "FreeBSD Vinum/RAID"},
    {"516E7CBA-6ECF-11D6-8FF8-00022D09712B", "FreeBSD ZFS"},
    {"48465300-0000-11AA-AA11-00306543ECAC", "Apple HFS/HFS+"},
    {"55465300-0000-11AA-AA11-00306543ECAC", "Apple UFS"},
    {"52414944-0000-11AA-AA11-00306543ECAC", "Apple RAID"},
    {"426F6F74-0000-11AA-AA11-00306543ECAC", "Apple boot"},
    {"6A898CC3-1DD2-11B2-99A6-080020736631", "Solaris /usr & Mac ZFS"},
    {"FE3A2A5D-4F32-41A7-B725-ACCC3285A309", "ChromeOS kernel"},
    {"3CB8E202-3B7E-47DD-8A3C-7FF2A13CFCEC", "ChromeOS root"},
    {"2E0A753D-9E48-43B0-8337-B15192CB1B5E", "ChromeOS reserved"},
};

// Pairs an MBR partition type byte with its fdisk name.
struct NamedMbrType {
    uint8_t type;
    std::string_view name;
};

// As fdisk names them.
constexpr NamedMbrType kMbrNames[] = {
    {0x01, "FAT12"},           {0x04, "FAT16 <32M"},       {0x05, "Extended"},
    {0x06, "FAT16"},           {0x07, "HPFS/NTFS/exFAT"},   {0x0B, "W95 FAT32"},
    {0x0C, "W95 FAT32 (LBA)"}, {0x0E, "W95 FAT16 (LBA)"},   {0x0F, "W95 Ext'd (LBA)"},
    {0x11, "Hidden FAT12"},    {0x14, "Hidden FAT16 <32M"}, {0x16, "Hidden FAT16"},
    {0x17, "Hidden HPFS/NTFS"}, {0x1B, "Hidden W95 FAT32"}, {0x1C, "Hidden W95 FAT32 (LBA)"},
    {0x1E, "Hidden W95 FAT16 (LBA)"}, {0x27, "Hidden NTFS WinRE"}, {0x42, "SFS"},
    {0x82, "Linux swap / Solaris"}, {0x83, "Linux"},       {0x85, "Linux extended"},
    {0x8E, "Linux LVM"},       {0xA5, "FreeBSD"},           {0xA6, "OpenBSD"},
    {0xA8, "Darwin UFS"},      {0xA9, "NetBSD"},            {0xAF, "HFS / HFS+"},
    {0xEE, "GPT"},             {0xEF, "EFI (FAT-12/16/32)"}, {0xFD, "Linux raid autodetect"},
};

}  // namespace

// The comparison is exact and case-sensitive, so only uppercase text like GuidText's output can
// match. An unlisted GUID gives an empty view. The views point at string literals, so they stay
// valid for the life of the program.
std::string_view GptTypeName(const std::string& guidText) {
    for (const NamedGptType& t : kGptNames)
        if (t.guid == guidText) return t.name;
    return {};
}

// Uses a linear search where the first match wins. An unlisted type gives an empty view. Type
// 0x42, which IsDynamicDisk takes as marking a dynamic disk, gets fdisk's name here.
std::string_view MbrTypeName(uint8_t type) {
    for (const NamedMbrType& t : kMbrNames)
        if (t.type == type) return t.name;
    return {};
}

// `b` must point at 16 bytes. The first three groups are stored little-endian and printed with
// their bytes reversed; the last eight bytes are printed in order. Bytes 00 01 … 0F give
// 03020100-0504-0706-0809-0A0B0C0D0E0F.
std::string GuidText(const uint8_t* b) {
    // The text needs 36 characters plus the terminator.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[3], b[2],
                  b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

// Matches the exact uppercase text against kKnownTypes. Lowercase or brace-wrapped GUID text is
// not recognised, so callers should pass GuidText output.
bool IsKnownGptType(const std::string& guidText) {
    for (std::string_view known : kKnownTypes) {
        if (known == guidText) return true;
    }
    return false;
}

}  // namespace korvix
