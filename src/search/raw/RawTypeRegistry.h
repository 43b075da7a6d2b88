// SPDX-License-Identifier: GPL-3.0-or-later
// The RAW file types that the user can choose, in six groups, with the
// extension that ends their file names and the string id of the text that
// names their folder.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace korvix {

struct RawTypeEntry {
    int id;                  ///< RAW type id, 1..67
    std::string_view extension;  ///< upper case, no dot
    int textId;              ///< display text in the string table
    int groupTextId;         ///< the group's name in the string table
};

inline constexpr int kRawTypeIdLimit = 68;  ///< type ids are below this

inline constexpr int kTextRawFiles = 1502;        ///< "Raw Files"
inline constexpr int kTextDisposeRawFiles = 1501;  ///< "Dispose RAW files..."

/// The 45 entries, in the order of the settings tree.
[[nodiscard]] std::span<const RawTypeEntry> RawTypeRegistry();
/// The entry of `id`, or null for an id the user cannot choose.
[[nodiscard]] const RawTypeEntry* FindRawType(int id);
/// The entry whose extension is `extension` (letter case ignored), or null.
[[nodiscard]] const RawTypeEntry* FindRawTypeByExtension(std::string_view extension);
/// The English text of a RAW string id that this table knows, else "".
[[nodiscard]] std::u16string DefaultRawText(int stringId);

}  // namespace korvix
