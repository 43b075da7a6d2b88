// SPDX-License-Identifier: GPL-3.0-or-later
// What a file search looks for (name mask, type, date range, size limit,
// encrypted files or not) and the test of one node against it. The desktop
// search dialog fills one record; the command line's filters become one or
// two records that must all hold.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "fs/tree/FileNode.h"
#include "search/filter/FileFilter.h"
#include "search/filter/NamePattern.h"
#include "search/filter/TypeMaskPattern.h"

namespace korvix {

// Which of the optional rules apply (SearchCriteria::criteria).
inline constexpr uint32_t kCriteriaType = 1;
inline constexpr uint32_t kCriteriaDate = 2;
inline constexpr uint32_t kCriteriaSize = 4;
inline constexpr uint32_t kCriteriaOther = 8;  ///< the "other parameters": encrypted files

// Which time the date rule reads (SearchCriteria::dateField).
inline constexpr uint32_t kDateModified = 1;
inline constexpr uint32_t kDateCreated = 2;
inline constexpr uint32_t kDateAccessed = 4;

// How the size rule compares (SearchCriteria::sizeMode).
inline constexpr uint32_t kSizeSmallerThan = 1;  ///< at most the limit
inline constexpr uint32_t kSizeBiggerThan = 2;   ///< at least the limit

struct SearchCriteria {
    static constexpr size_t kMaxNameMaskLength = 259;
    /// Longest type mask; a longer list of extensions does not fit.
    static constexpr size_t kMaxTypeMaskLength = 1024;

    std::u16string nameMask = u"*";  ///< "*" when the user left it empty
    bool autoSelect = false;         ///< check every file found
    CFileNode* place = nullptr;      ///< search below this node
    uint32_t criteria = 0;           ///< kCriteria* bits of the rules that apply
    std::u16string typeMask = u"*";  ///< ";"-separated extensions
    std::u16string typeText;         ///< the chosen type's name
    uint32_t dateField = kDateModified;
    uint64_t dateFrom = 0;  ///< FILETIME, inclusive
    uint64_t dateTo = 0;    ///< FILETIME, inclusive
    uint32_t sizeMode = kSizeSmallerThan;
    uint64_t sizeLimit = 0;  ///< bytes (the dialog's KB × 1024)
    bool caseSensitive = false;
    bool includeEncrypted = true;
    // Built from the fields above by CompileSearchCriteria.
    NamePattern namePattern;
    TypeMaskPattern typePattern;
    CFileAttributeFilter encryptedFilter;
};

/// Builds the patterns and the encrypted filter from the fields: the name
/// mask in search mode, whole word off, with the case option; the type mask;
/// mask 0x40 when encrypted files are left out. An empty name mask becomes
/// "*"; a date range given backwards is turned around. False when the name
/// mask is longer than 259 characters, holds \ / : " < > or |, or a mask
/// does not compile: nothing can match then.
[[nodiscard]] bool CompileSearchCriteria(SearchCriteria& criteria);

/// Whether the size is known and at most (kSizeSmallerThan) or at least
/// (kSizeBiggerThan) `limit`.
[[nodiscard]] bool SizeRuleHolds(const IFileProperties& file, uint32_t sizeMode, uint64_t limit);
/// Whether the chosen time (kDate*) is known and lies in [from, to].
[[nodiscard]] bool DateRuleHolds(const IFileProperties& file, uint32_t dateField, uint64_t from, uint64_t to);

/// The test of one node, folder or file, in this order: an encrypted file
/// fails when encrypted files are left out; the name must match; then the
/// type, the date and the size, each when its rule applies. A node with no
/// properties fails.
[[nodiscard]] bool NodeMatchesCriteria(const CFileNode& node, const SearchCriteria& criteria);

/// True when `node` passes every record of `all` (true for none).
[[nodiscard]] bool NodeMatchesAll(const CFileNode& node, std::span<const SearchCriteria> all);

}  // namespace korvix
