// SPDX-License-Identifier: GPL-3.0-or-later
#include "search/raw/RawTypeRegistry.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace korvix {
namespace {

// The string ids of the six group names; entries refer to them through groupTextId, and
// DefaultRawText gives their English text.
constexpr int kGraphics = 173, kDocuments = 174, kArchives = 175, kMultimedia = 176, kEmail = 177,
              kDatabases = 178;

// Each id and each extension appears once. Entries are grouped by group, in the order of the
// settings tree; for example {34, "MAX", 121, kGraphics} is named by text 121.
constexpr std::array<RawTypeEntry, 45> kRegistry = {{
    {34, "MAX", 121, kGraphics},  {4, "AI", 123, kGraphics},     {8, "BMP", 124, kGraphics},
    {10, "CDR", 125, kGraphics},  {13, "CMX", 127, kGraphics},   {21, "DWG", 130, kGraphics},
    {22, "DXF", 131, kGraphics},  {23, "EMF", 132, kGraphics},   {24, "EPS", 133, kGraphics},
    {26, "FH11", 134, kGraphics}, {27, "GIF", 135, kGraphics},   {32, "JPG", 137, kGraphics},
    {46, "PNG", 138, kGraphics},  {49, "PSD", 139, kGraphics},   {59, "TIF", 143, kGraphics},
    {20, "DOC", 144, kDocuments}, {11, "CHM", 161, kDocuments},  {30, "HTM", 146, kDocuments},
    {42, "MPP", 148, kDocuments}, {44, "ONE", 149, kDocuments},  {45, "PDF", 150, kDocuments},
    {47, "PPT", 151, kDocuments}, {48, "PUB", 152, kDocuments},  {55, "RTF", 153, kDocuments},
    {61, "VSD", 155, kDocuments}, {66, "XLS", 158, kDocuments},  {9, "CAB", 160, kArchives},
    {28, "GZ", 163, kArchives},   {53, "RAR", 165, kArchives},   {58, "TAR", 166, kArchives},
    {67, "ZIP", 167, kArchives},  {1, "3GP", 110, kMultimedia},  {5, "ASF", 111, kMultimedia},
    {6, "AU", 112, kMultimedia},  {7, "AVI", 113, kMultimedia},  {35, "MID", 114, kMultimedia},
    {39, "MOV", 115, kMultimedia}, {40, "MP3", 116, kMultimedia}, {41, "MP4", 117, kMultimedia},
    {57, "SWF", 118, kMultimedia}, {62, "WAV", 119, kMultimedia}, {18, "DBX", 168, kEmail},
    {51, "PST", 169, kEmail},     {2, "ADP", 170, kDatabases},   {36, "MDB", 171, kDatabases},
}};

}  // namespace

std::span<const RawTypeEntry> RawTypeRegistry() { return kRegistry; }

// A linear search; an id that is not listed, such as 3 or 68, gives null.
const RawTypeEntry* FindRawType(int id) {
    auto it = std::find_if(kRegistry.begin(), kRegistry.end(), [id](const RawTypeEntry& e) { return e.id == id; });
    return it == kRegistry.end() ? nullptr : &*it;
}

// The lengths are compared first, so std::equal never reads past the end of `extension`. Each
// input char is uppercased before it is compared with the stored uppercase extension, so "mp3"
// finds MP3.
const RawTypeEntry* FindRawTypeByExtension(std::string_view extension) {
    for (const RawTypeEntry& e : kRegistry) {
        if (e.extension.size() == extension.size() &&
            std::equal(e.extension.begin(), e.extension.end(), extension.begin(),
                       [](char a, char b) { return a == std::toupper(static_cast<unsigned char>(b)); }))
            return &e;
    }
    return nullptr;
}

// An empty result makes MakeTypeFolder fall back to the extension. For example, 124 has no text
// here, so without callback text the BMP folder is named "BMP".
std::u16string DefaultRawText(int stringId) {
    // Only the texts this front end carries; a type without one is named by
    // its extension.
    switch (stringId) {
        case 121: return u"3d Studio Max file(.max)";
        case 137: return u"JPEG Graphics file(.jpg.jpeg)";
        case 167: return u"Zip compression file(.zip)";
        case 173: return u"Graphics";
        case 174: return u"Documents";
        case 175: return u"Archives";
        case 176: return u"Multimedia";
        case 177: return u"Email";
        case 178: return u"Databases and Financials";
        case kTextDisposeRawFiles: return u"Dispose RAW files...";
        case kTextRawFiles: return u"Raw Files";
        default: return {};
    }
}

}  // namespace korvix
